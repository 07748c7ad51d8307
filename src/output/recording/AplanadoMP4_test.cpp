#include "output/recording/AplanadoMP4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <iterator>

#include "platform/container/EscritorContenedor.h"
#include "testing/media/MediosCodificados.h"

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
  EscritorContenedor::terminar(std::move(*e), [&](std::optional<std::string> error) { hecho.set_value(error); });
  const auto error = hecho.get_future().get();
  ASSERT_FALSE(error) << *error;
}

std::string leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::string> tiposRaiz(const fs::path& ruta) {
  const std::string d = leer(ruta);
  std::vector<std::string> tipos;
  for (std::size_t p = 0; p + 8 <= d.size();) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(d[p + i])); };
    const std::uint64_t tam = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    tipos.push_back(d.substr(p + 4, 4));
    if (tam < 8) break;
    p += tam;
  }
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

}  // namespace
}  // namespace travia::EdicionMP4
