#include "output/recording/AplanadoMP4.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "output/recording/CajasMP4.h"
#include "platform/container/EscritorContenedor.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/media/MediosCodificados.h"
#include "testing/recording/CajasPrueba.h"

namespace travia::EdicionMP4 {
namespace {

namespace fs = std::filesystem;
using plataforma::EscritorContenedor;
using plataforma::TipoContenedor;

void escribir(const pruebas::MaterialLeido& m, const fs::path& ruta, TipoContenedor tipo, bool fragmentado) {
  plataforma::OpcionesContenedor o;
  o.ruta = ruta;
  o.tipo = tipo;
  o.fragmentado = fragmentado;
  o.video = m.video;
  o.audio = m.audio;
  auto e = EscritorContenedor::abrir(o);
  ASSERT_TRUE(e) << e.error();
  std::int64_t muestras = 0;
  for (const auto& p : m.unidades) {
    if (p.video) {
      ASSERT_TRUE(
          (*e)->escribirVideo(p.datos, std::llround(p.pts * 90000), std::llround(p.dts * 90000), 3000, p.clave));
    } else {
      ASSERT_TRUE((*e)->escribirAudio(p.datos, muestras));
      muestras += 1024;
    }
  }
  std::promise<std::optional<std::string>> hecho;
  EscritorContenedor::terminar(std::move(*e),
                               [&](std::optional<std::string> error, std::optional<int>) { hecho.set_value(error); });
  const auto error = hecho.get_future().get();
  ASSERT_FALSE(error) << *error;
}

std::string leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The file's top-level boxes, from its own bytes.
std::vector<Caja> cajasRaiz(const fs::path& ruta) {
  const std::string d = leer(ruta);
  return cajas(std::span(reinterpret_cast<const std::uint8_t*>(d.data()), d.size()), 0, d.size());
}

std::vector<std::string> tiposRaiz(const fs::path& ruta) {
  std::vector<std::string> tipos;
  for (const Caja& c : cajasRaiz(ruta)) tipos.push_back(c.tipo);
  return tipos;
}

// What a player reads of every packet of each stream (the streams' packets lie in another order in the file),
// and each stream's start and length.
std::string lectura(const fs::path& ruta) {
  std::string r;
  for (const char* flujo : {"v", "a"}) {
    r += pruebas::ejecutar({"ffprobe", "-v", "error", "-select_streams", flujo, "-show_entries",
                            "packet=pts,dts,duration,size,flags:stream=start_pts,duration_ts,nb_frames", "-of",
                            "csv=p=0", ruta.string()});
  }
  return r + pruebas::ejecutar(
                 {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", ruta.string()});
}

TEST(AplanadoMP4, UnArchivoFragmentadoQuedaComoElQueElMultiplexorHaceEnteroSinMoverLosMedios) {
  auto carpeta = pruebas::carpetaTemporal("aplanado");
  struct Caso {
    const char* nombre;
    TipoContenedor tipo;
    int fotogramasB;
  };
  // B-frames give the video a composition offset and an edit; the QuickTime flavour has its own boxes.
  for (const Caso& c : {Caso{"mp4", TipoContenedor::mp4, 0}, Caso{"mp4-b", TipoContenedor::mp4, 2},
                        Caso{"mov-b", TipoContenedor::mov, 2}}) {
    SCOPED_TRACE(c.nombre);
    const auto material = pruebas::materialCodificado({.segundos = 5, .fotogramasB = c.fotogramasB});
    const fs::path entero = carpeta / (std::string(c.nombre) + "-entero.mp4");
    const fs::path aplanado = carpeta / (std::string(c.nombre) + "-aplanado.mp4");
    escribir(material, entero, c.tipo, false);
    escribir(material, aplanado, c.tipo, true);
    const auto fragmentos = tiposRaiz(aplanado);
    ASSERT_GT(std::count(fragmentos.begin(), fragmentos.end(), "moof"), 3);
    const auto tamanoFragmentado = fs::file_size(aplanado);

    ASSERT_TRUE(aplanar(aplanado)) << "aplanar";
    const auto tipos = tiposRaiz(aplanado);
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "moov"), 1);
    EXPECT_EQ(tipos.back(), "moov");
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "moof"), 0);
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "mdat"), std::count(fragmentos.begin(), fragmentos.end(), "mdat"))
        << "los medios quedan donde estaban";
    EXPECT_LT(fs::file_size(aplanado), tamanoFragmentado + tamanoFragmentado / 50);
    EXPECT_EQ(lectura(aplanado), lectura(entero));

    // A file that is plain already is left as it is.
    const std::string antes = leer(entero);
    ASSERT_TRUE(aplanar(entero));
    EXPECT_EQ(leer(entero), antes);
  }
}

// The sound edit a plain recording gets: the two warm-up packets cut.
constexpr AjusteAudio kAjuste{2048, 0, 48000};
// The exit status of a child stopped before the step it was told.
constexpr int kParado = 42;

// Runs only inside the process that the next test starts and stops at one step of finishing.
TEST(AplanadoMP4Proceso, AplanaHastaUnPaso) {
  const char* ruta = std::getenv("TRAVIA_APLANADO_HIJO");
  const char* paso = std::getenv("TRAVIA_APLANADO_PASO");
  if (!ruta || !paso) GTEST_SKIP() << "solo dentro del proceso que se detiene";
  const int parar = std::stoi(paso);
  const auto r = aplanar(ruta, kAjuste, [parar](int n) {
    if (n == parar) ::_exit(kParado);
  });
  ASSERT_TRUE(r) << r.error();
}

TEST(AplanadoMP4Proceso, UnaMuerteEnCualquierPasoDejaUnArchivoQueSeDecodificaHastaElFinal) {
  // Catches a step of finishing (a header rewritten in place, old headers retired before or after the wrong
  // write) after which a killed process leaves a file that does not open or stops short.
  auto carpeta = pruebas::carpetaTemporal("aplanado-muerte");
  for (const auto& [nombre, tipo] : {std::pair{"mp4", TipoContenedor::mp4}, std::pair{"mov", TipoContenedor::mov}}) {
    SCOPED_TRACE(nombre);
    const auto material = pruebas::materialCodificado({.segundos = 3, .fotogramasB = 2});
    const fs::path fragmentado = carpeta / (std::string(nombre) + "-fragmentado");
    escribir(material, fragmentado, tipo, true);
    const auto completo = pruebas::sondear(fragmentado);
    ASSERT_TRUE(completo.abre);
    // Finishing in one go gives what the header rewrite after flattening used to give.
    const fs::path referencia = carpeta / (std::string(nombre) + "-referencia");
    const fs::path dosVeces = carpeta / (std::string(nombre) + "-dos-veces");
    fs::copy_file(fragmentado, referencia);
    fs::copy_file(fragmentado, dosVeces);
    ASSERT_TRUE(aplanar(referencia, kAjuste));
    ASSERT_TRUE(aplanar(dosVeces));
    ASSERT_TRUE(ajustarAudio(dosVeces, kAjuste.recorteMuestras, kAjuste.retrasoMuestras, kAjuste.frecuencia));
    EXPECT_EQ(leer(referencia), leer(dosVeces));

    bool terminado = false;
    for (int paso = 0; !terminado; ++paso) {
      SCOPED_TRACE("parado antes del paso " + std::to_string(paso));
      ASSERT_LT(paso, 100) << "finishing never ends";
      const fs::path archivo = carpeta / (std::string(nombre) + "-" + std::to_string(paso));
      fs::copy_file(fragmentado, archivo);
      pruebas::OpcionesProceso o;
      o.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                      "--gtest_filter=AplanadoMP4Proceso.AplanaHastaUnPaso"};
      o.entorno = {{"TRAVIA_APLANADO_HIJO", archivo.string()}, {"TRAVIA_APLANADO_PASO", std::to_string(paso)}};
      const auto hijo = pruebas::ejecutarProceso(o, std::chrono::seconds(60));
      ASSERT_TRUE(hijo) << hijo.error();
      ASSERT_TRUE(hijo->codigo == kParado || hijo->codigo == 0) << hijo->codigo << "\n" << hijo->salida;
      terminado = hijo->codigo == 0;
      if (terminado) {
        EXPECT_EQ(leer(archivo), leer(referencia));
      }
      std::vector<fs::path> estados{archivo};
      // A power cut may leave the appended header half on the disk.
      const auto raiz = cajasRaiz(archivo);
      if (std::ranges::count(raiz, std::string("moov"), &Caja::tipo) == 2) {
        estados.push_back(archivo.string() + "-cortado");
        fs::copy_file(archivo, estados.back());
        fs::resize_file(estados.back(), static_cast<std::uintmax_t>(raiz.back().inicio + raiz.back().tam / 2));
      }
      for (const fs::path& estado : estados) {
        SCOPED_TRACE(estado.filename().string());
        EXPECT_EQ(pruebas::erroresDecodificacion(estado), "");
        const auto s = pruebas::sondear(estado);
        ASSERT_TRUE(s.abre);
        EXPECT_EQ(s.video.fotogramasLeidos, completo.video.fotogramasLeidos) << "el vídeo llega al final";
        EXPECT_NEAR(s.audio.duracion, completo.audio.duracion, 3 * 1024.0 / 48000) << "el audio llega al final";
      }
    }
  }
}

TEST(AplanadoMP4, UnArchivoPropioMalFormadoQuedaFragmentadoYEntero) {
  // Catches a header written, and the file cut, where a box list that stops early or wraps says it ends.
  auto carpeta = pruebas::carpetaTemporal("aplanado-malformado");
  const fs::path origen = carpeta / "origen.mp4";
  escribir(pruebas::materialCodificado({.segundos = 5}), origen, TipoContenedor::mp4, true);
  const std::string bueno = leer(origen);
  // The middle media box, whose size field the cases below damage.
  std::size_t medio = 0;
  {
    std::vector<std::size_t> mdats;
    for (std::size_t p = 0; p + 8 <= bueno.size();) {
      const auto b = [&](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bueno[p + i]));
      };
      if (bueno.compare(p + 4, 4, "mdat") == 0) mdats.push_back(p);
      p += b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    }
    ASSERT_GE(mdats.size(), 3u);
    medio = mdats[mdats.size() / 2];
  }
  const auto conTam = [&](std::string tam) {
    std::string d = bueno;
    d.replace(medio, 4, tam);
    return d;
  };
  struct Caso {
    const char* nombre;
    std::string archivo;
  };
  const Caso casos[] = {
      {"tamaño menor que la cabecera", conTam(std::string("\0\0\0\3", 4))},
      {"tamaño de 64 bits menor que su cabecera",
       conTam(std::string("\0\0\0\1", 4)).replace(medio + 8, 8, std::string("\0\0\0\0\0\0\0\x0c", 8))},
      {"tamaño de 64 bits de 2^63",
       conTam(std::string("\0\0\0\1", 4)).replace(medio + 8, 8, std::string("\x80\0\0\0\0\0\0\0", 8))},
      {"tamaño de 64 bits de 2^64 - 8",
       conTam(std::string("\0\0\0\1", 4)).replace(medio + 8, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\xf8", 8))},
      {"caja más larga que el archivo", conTam(std::string("\x7f\0\0\0", 4))},
      {"bytes sueltos tras la última caja", bueno + std::string("\0\0\0", 3)},
      {"caja cortada al final", bueno.substr(0, bueno.size() - 5)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const fs::path ruta = carpeta / "malformado.mp4";
    {
      std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
      f << c.archivo;
    }
    EXPECT_FALSE(aplanar(ruta, kAjuste));
    EXPECT_EQ(leer(ruta), c.archivo) << "nada se escribe ni se corta";
  }
}

// A fragmented recording made by hand, small enough to show one damage at a time.
using pruebas::BytesCaja;
using pruebas::numeroBE;
using pruebas::texto;
using pruebas::unir;
constexpr std::uint32_t kEscalaVideo = 30;

// A run of samples: its count, where its data starts in its fragment's media box (none: after the run before
// it), and whether it lists a size (one byte) for each sample instead of taking the track's default (one byte).
struct RachaPrueba {
  std::uint32_t muestras = 0;
  std::optional<std::uint32_t> desde = std::nullopt;
  bool conTamanos = false;
};
struct TrafPrueba {
  std::uint32_t pista = 1;  // 1 video, 2 sound
  std::uint64_t decodificacion = 0;
  std::vector<RachaPrueba> rachas;
};
// One fragment header and its media box of `datos` bytes per entry of `fragmentos`, then `cola`. The video
// track's samples last `duracionVideo` units of its time scale by default, the sound track's 1024 units of
// 1/48000 s.
struct FragmentadoPrueba {
  std::vector<std::vector<TrafPrueba>> fragmentos;
  std::size_t datos = 2000;
  bool conEdicion = false;  // the video track's edit list, which the plain file's is made from
  BytesCaja cola = {};
  std::uint32_t escalaPelicula = 1000;
  std::uint32_t escalaVideo = kEscalaVideo;
  std::uint32_t duracionVideo = 1;
};

BytesCaja trakPrueba(std::uint32_t id, const char* manejador, std::uint32_t escala, bool conEdicion) {
  using pruebas::cajaPrueba;
  const bool video = std::string_view(manejador) == "vide";
  const BytesCaja tkhd = cajaPrueba("tkhd", unir({numeroBE(0, 12), numeroBE(id, 4), numeroBE(0, 68)}));
  const BytesCaja edts = conEdicion
                             ? cajaPrueba("edts", cajaPrueba("elst", unir({numeroBE(0, 4), numeroBE(1, 4),
                                                                           numeroBE(0, 8), numeroBE(0x00010000, 4)})))
                             : BytesCaja{};
  const BytesCaja stbl =
      cajaPrueba("stbl", unir({cajaPrueba("stsd", unir({numeroBE(0, 4), numeroBE(1, 4),
                                                        cajaPrueba(video ? "avc1" : "mp4a", BytesCaja(28, 0))})),
                               cajaPrueba("stts", numeroBE(0, 8)), cajaPrueba("stsc", numeroBE(0, 8)),
                               cajaPrueba("stsz", numeroBE(0, 12)), cajaPrueba("stco", numeroBE(0, 8))}));
  const BytesCaja minf =
      cajaPrueba("minf", unir({cajaPrueba(video ? "vmhd" : "smhd", numeroBE(0, video ? 12 : 8)), stbl}));
  const BytesCaja mdia = cajaPrueba(
      "mdia",
      unir({cajaPrueba("mdhd", unir({numeroBE(0x01000000, 4), numeroBE(0, 16), numeroBE(escala, 4), numeroBE(0, 12)})),
            cajaPrueba("hdlr", unir({numeroBE(0, 8), texto(manejador), numeroBE(0, 13)})), minf}));
  return cajaPrueba("trak", unir({tkhd, edts, mdia}));
}

BytesCaja moofPrueba(const std::vector<TrafPrueba>& trafs, std::uint32_t numero, std::uint32_t aDatos) {
  using pruebas::cajaPrueba;
  BytesCaja cuerpo = cajaPrueba("mfhd", unir({numeroBE(0, 4), numeroBE(numero, 4)}));
  for (const TrafPrueba& t : trafs) {
    // Data offsets count from the fragment header (default-base-is-moof).
    BytesCaja traf = unir({cajaPrueba("tfhd", unir({numeroBE(0x020000, 4), numeroBE(t.pista, 4)})),
                           cajaPrueba("tfdt", unir({numeroBE(0x01000000, 4), numeroBE(t.decodificacion, 8)}))});
    for (const RachaPrueba& r : t.rachas) {
      const std::uint32_t banderas = (r.desde ? 0x1 : 0) | (r.conTamanos ? 0x200 : 0);
      BytesCaja trun = unir({numeroBE(banderas, 4), numeroBE(r.muestras, 4)});
      if (r.desde) trun = unir({trun, numeroBE(aDatos + *r.desde, 4)});
      if (r.conTamanos) trun = unir({trun, BytesCaja(4 * std::size_t{r.muestras}, 0)});
      if (r.conTamanos)
        for (std::uint32_t i = 0; i < r.muestras; ++i) trun[trun.size() - 4 * i - 1] = 1;
      traf = unir({traf, cajaPrueba("trun", trun)});
    }
    cuerpo = unir({cuerpo, cajaPrueba("traf", traf)});
  }
  return cajaPrueba("moof", cuerpo);
}

BytesCaja archivoFragmentado(const FragmentadoPrueba& f) {
  using pruebas::cajaPrueba;
  const auto trex = [](std::uint32_t id, std::uint32_t duracion) {
    return cajaPrueba("trex", unir({numeroBE(0, 4), numeroBE(id, 4), numeroBE(1, 4), numeroBE(duracion, 4),
                                    numeroBE(1, 4), numeroBE(0, 4)}));
  };
  const BytesCaja mvhd = cajaPrueba("mvhd", unir({numeroBE(0, 12), numeroBE(f.escalaPelicula, 4), numeroBE(0, 80)}));
  BytesCaja archivo =
      unir({cajaPrueba("ftyp", unir({texto("isom"), numeroBE(0x200, 4), texto("isomiso6")})),
            cajaPrueba("moov", unir({mvhd, trakPrueba(1, "vide", f.escalaVideo, f.conEdicion),
                                     trakPrueba(2, "soun", 48000, false),
                                     cajaPrueba("mvex", unir({trex(1, f.duracionVideo), trex(2, 1024)}))}))});
  std::uint32_t numero = 1;
  for (const auto& trafs : f.fragmentos) {
    // The header's size does not depend on the offsets written in it.
    const auto aDatos = static_cast<std::uint32_t>(moofPrueba(trafs, numero, 0).size() + 8);
    archivo = unir({archivo, moofPrueba(trafs, numero++, aDatos), cajaPrueba("mdat", BytesCaja(f.datos, 0x5A))});
  }
  return unir({archivo, f.cola});
}

// The movie header's duration in a plain file's header, which ends the file and starts with a version 0 movie
// header (as the fixture writes it).
std::uint64_t duracionPelicula(const fs::path& ruta) {
  const std::string d = leer(ruta);
  const Caja moov = cajasRaiz(ruta).back();
  const auto campo = static_cast<std::size_t>(moov.inicio) + 16 + 16;
  if (moov.tipo != "moov" || d.compare(static_cast<std::size_t>(moov.inicio) + 12, 4, "mvhd") != 0 ||
      d.size() < campo + 4) {
    ADD_FAILURE() << "sin cabecera de película al final";
    return 0;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(d[campo + i]);
  return v;
}

TEST(AplanadoMP4, UnArchivoDanadoSeRechazaSinDesbordarNiCrecerConSusRachas) {
  // Catches runs of samples bounded one by one but not over the file (many runs over the same bytes grew as
  // runs x file length), decode times and box ends summed past 63 bits, a gap between fragments wrapped into a
  // plain table's 32-bit duration, and a header duration turned from a double past 64 bits.
  const pruebas::CarpetaTemporal carpeta("aplanado-danado");
  const std::vector<RachaPrueba> mismoSitio(1000, {.muestras = 2000, .desde = 0});
  // A box that starts inside the file and says it runs INT64_MAX bytes.
  const BytesCaja cajaSinFin =
      unir({numeroBE(1, 4), texto("free"), numeroBE(std::numeric_limits<std::int64_t>::max(), 8)});
  // One sample at 0, then a fragment that starts at `segundo` with one sample or none.
  const auto dosFragmentos = [](std::uint64_t segundo, std::uint32_t muestras = 1) {
    const std::vector<RachaPrueba> rachas(muestras, {.muestras = 1, .desde = 0});
    return FragmentadoPrueba{.fragmentos = {{{1, 0, {{.muestras = 1, .desde = 0}}}}, {{1, segundo, rachas}}}};
  };
  struct Caso {
    const char* nombre;
    FragmentadoPrueba archivo;
    std::optional<double> segundos;  // none: the reader refuses the file
    bool aplana;
  };
  const Caso casos[] = {
      {"varias rachas seguidas en cada pista",
       {.fragmentos = {{{1, 0, {{.muestras = 5, .desde = 0}, {.muestras = 5}, {.muestras = 5, .conTamanos = true}}},
                        {2, 0, {{.muestras = 3, .desde = 100}, {.muestras = 3}}}}}},
       15.0 / kEscalaVideo,
       true},
      {"un hueco entre fragmentos alarga la muestra anterior", dosFragmentos(10), 11.0 / kEscalaVideo, true},
      {"un hueco que llena una duración de 32 bits", dosFragmentos(0xFFFFFFFFu, 0), 4294967295.0 / kEscalaVideo, true},
      {"un hueco mayor que una duración de 32 bits", dosFragmentos(1ULL << 32), std::nullopt, false},
      {"mil rachas sobre los mismos bytes", {.fragmentos = {{{1, 0, mismoSitio}}}}, std::nullopt, false},
      {"una decodificación que salta a 2^63", dosFragmentos(1ULL << 63), std::nullopt, false},
      {"la primera decodificación en 2^63, con lista de edición",
       {.fragmentos = {{{1, 1ULL << 63, {{.muestras = 2, .desde = 0}}}}}, .conEdicion = true},
       std::nullopt,
       false},
      {"una escala de película que pide más de 64 bits",
       {.fragmentos = {{{1, 0, {{.muestras = 2, .desde = 0}}}}},
        .escalaPelicula = 0xFFFFFFFFu,
        .escalaVideo = 1,
        .duracionVideo = 0xFFFFFFFFu},
       2.0 * 0xFFFFFFFFu,
       true},
      {"una última caja de INT64_MAX bytes",
       {.fragmentos = {{{1, 0, {{.muestras = 4, .desde = 0}}}}}, .cola = cajaSinFin},
       4.0 / kEscalaVideo,
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const BytesCaja bytes = archivoFragmentado(c.archivo);
    const std::string original(bytes.begin(), bytes.end());
    const fs::path ruta = carpeta.ruta() / "danado.mp4";
    {
      std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
      f << original;
    }
    const auto segundos = segundosVideo(ruta);
    if (c.segundos) {
      ASSERT_TRUE(segundos) << segundos.error();
      EXPECT_DOUBLE_EQ(*segundos, *c.segundos);
    } else {
      EXPECT_FALSE(segundos) << "leído como " << *segundos << " s";
    }
    const auto aplanado = aplanar(ruta);
    EXPECT_EQ(aplanado.has_value(), c.aplana);
    if (!c.aplana) {
      EXPECT_TRUE(leer(ruta) == original) << "nada se escribe ni se corta";
      continue;
    }
    const auto tipos = tiposRaiz(ruta);
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "moof"), 0);
    // The plain header tells what the fragments told; the movie's, in its 32-bit field, as much as it holds.
    const auto plano = segundosVideo(ruta);
    ASSERT_TRUE(plano) << plano.error();
    EXPECT_DOUBLE_EQ(*plano, *c.segundos);
    EXPECT_EQ(duracionPelicula(ruta), static_cast<std::uint64_t>(std::min(
                                          std::ceil(*c.segundos * c.archivo.escalaPelicula), double{0xFFFFFFFFu})));
  }
}

}  // namespace
}  // namespace travia::EdicionMP4
