/*
 * Drives the container writer through its public calls and checks the resulting files from
 * outside, with a probe, a walk over their top-level boxes and ffprobe. The tests open a writer
 * from encoded sample material, feed it video and audio in order and, where the file matters, hand
 * the writer over for finishing before reading anything back. That order is needed because a plain
 * file gets its movie header only with the trailer, on another thread. The remaining checks cover
 * failures at opening and writing, and heap growth over thousands of fragments.
 */
#include "platform/container/EscritorContenedor.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <utility>

#include "testing/media/MediosCodificados.h"

namespace travia::plataforma {
namespace {

namespace fs = std::filesystem;

// Container type, fragmentation and fragment interval keep their defaults (plain mp4, one second),
// so a test sets only what it varies.
OpcionesContenedor opcionesPara(const pruebas::MaterialLeido& m, fs::path ruta) {
  OpcionesContenedor o;
  o.ruta = std::move(ruta);
  o.video = m.video;
  o.audio = m.audio;
  return o;
}

// Turns the asynchronous finish into a blocking call. The lambda captures locals by reference,
// which holds because get() waits for the callback's value. The thread id is stored before
// set_value, so the caller can read it once this returns.
std::optional<std::string> terminarYEsperar(std::unique_ptr<EscritorContenedor> e, std::thread::id* hilo = nullptr) {
  std::promise<std::optional<std::string>> hecho;
  EscritorContenedor::terminar(std::move(e), [&](std::optional<std::string> error, std::optional<int>) {
    if (hilo) *hilo = std::this_thread::get_id();
    hecho.set_value(std::move(error));
  });
  auto f = hecho.get_future();
  EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return f.get();
}

// Lists the types of the top-level boxes by hopping from header to header: four bytes of
// big-endian size, which counts the header itself, then four of type. A 32-byte box at 0 puts the
// next header at 32.
std::vector<std::string> cajasRaiz(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::string> tipos;
  std::size_t p = 0;
  while (p + 8 <= d.size()) {
    // The top byte is widened first because shifting a value of 128 or more left by 24 does not
    // fit a 32-bit int.
    std::uint64_t tam = (std::uint64_t{d[p]} << 24) | (d[p + 1] << 16) | (d[p + 2] << 8) | d[p + 3];
    tipos.emplace_back(reinterpret_cast<const char*>(&d[p + 4]), 4);
    // Sizes 0 and 1 are special forms in this format rather than lengths, so the walk ends there,
    // with the type already recorded; a size of 0 would otherwise loop forever.
    if (tam < 8) break;
    p += tam;
  }
  return tipos;
}

TEST(EscritorContenedor, EscribeLosPaquetesEnCadaContenedor) {
  auto material = pruebas::materialCodificado({.segundos = 4});
  auto carpeta = pruebas::carpetaTemporal("contenedor");
  struct Caso {
    const char* nombre;
    TipoContenedor tipo;
    bool fragmentado;
  };
  const Caso casos[] = {{"mp4", TipoContenedor::mp4, false},
                        {"mov", TipoContenedor::mov, false},
                        {"mp4 fragmentado", TipoContenedor::mp4, true},
                        {"mov fragmentado", TipoContenedor::mov, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto o = opcionesPara(material, carpeta / (std::string(c.nombre) + (c.tipo == TipoContenedor::mov ? ".mov" : ".mp4")));
    o.tipo = c.tipo;
    o.fragmentado = c.fragmentado;
    auto e = EscritorContenedor::abrir(o);
    ASSERT_TRUE(e) << e.error();
    long videos = 0, audios = 0;
    std::int64_t muestras = 0;
    for (const auto& p : material.unidades) {
      if (p.video) {
        // Seconds become 1/90000 s ticks, and the duration of 3000 is one frame at 30 fps (90000 /
        // 30).
        auto pts = std::llround(p.pts * 90000), dts = std::llround(p.dts * 90000);
        ASSERT_TRUE((*e)->escribirVideo(p.datos, pts, dts, 3000, p.clave)) << (*e)->error();
        ++videos;
      } else {
        ASSERT_TRUE((*e)->escribirAudio(p.datos, muestras));
        muestras += 1024;
        ++audios;
      }
    }
    std::thread::id hiloFinal;
    auto error = terminarYEsperar(std::move(*e), &hiloFinal);
    EXPECT_FALSE(error) << *error;
    EXPECT_NE(hiloFinal, std::this_thread::get_id()) << "el cierre no bloquea la cola del grabador";

    auto s = pruebas::sondear(o.ruta);
    ASSERT_TRUE(s.abre);
    EXPECT_EQ(s.video.codec, "h264");
    EXPECT_EQ(s.video.ancho, 320);
    EXPECT_EQ(s.video.alto, 240);
    EXPECT_EQ(s.video.ritmo, "30/1");
    EXPECT_EQ(s.video.fotogramasLeidos, videos);
    EXPECT_EQ(s.audio.codec, "aac");
    EXPECT_EQ(s.audio.perfil, "LC");
    EXPECT_EQ(s.audio.frecuencia, 48000);
    EXPECT_EQ(s.audio.canales, 2);
    EXPECT_EQ(s.audio.fotogramasLeidos, audios);

    auto tipos = cajasRaiz(o.ruta);
    if (c.fragmentado) {
      // The header comes with the first fragment, the other fragments follow.
      ASSERT_GE(tipos.size(), 3u);
      EXPECT_EQ(tipos[0], "ftyp");
      EXPECT_EQ(tipos[1], "moov");
      EXPECT_EQ(tipos[2], "moof");
      EXPECT_GT(std::count(tipos.begin(), tipos.end(), "moof"), 3) << "un fragmento por segundo";
    } else {
      EXPECT_EQ(tipos.back(), "moov") << "el encabezado va al final";
    }
  }
}

TEST(EscritorContenedor, FallosDeAperturaYEscritura) {
  auto material = pruebas::materialCodificado({.segundos = 4});
  auto carpeta = pruebas::carpetaTemporal("contenedor-fallos");
  auto o = opcionesPara(material, pruebas::carpetaSoloLectura("contenedor-ro") / "a.mp4");
  auto e = EscritorContenedor::abrir(o);
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().find("Permission denied"), std::string::npos) << e.error();
  o.ruta = carpeta / "no" / "existe" / "a.mp4";
  e = EscritorContenedor::abrir(o);
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().find("No such file"), std::string::npos) << e.error();

  // A full disk: /dev/full accepts the open and fails every write. A plain file writes its header at once;
  // a fragmented one with its first fragment, whose write must then fail and say so.
  o.ruta = "/dev/full";
  // Opening flushes right after the header is written, so the refused write surfaces here and not
  // at the first packet.
  e = EscritorContenedor::abrir(o);
  ASSERT_FALSE(e) << "el encabezado ya no cabe";
  o.fragmentado = true;
  e = EscritorContenedor::abrir(o);
  ASSERT_TRUE(e) << e.error();
  bool fallo = false;
  std::int64_t muestras = 0;
  // Fragments last one second by default and the material four, so a fragment falls due, and its
  // write fails, well before the packets run out.
  for (const auto& p : material.unidades) {
    const bool ok = p.video
                        ? (*e)->escribirVideo(p.datos, std::llround(p.pts * 90000), std::llround(p.dts * 90000), 3000,
                                              p.clave)
                        : (*e)->escribirAudio(p.datos, std::exchange(muestras, muestras + 1024));
    if (!ok) {
      fallo = true;
      break;
    }
  }
  EXPECT_TRUE(fallo) << "el primer fragmento ya no cabe";
  EXPECT_FALSE((*e)->escribiendo());
  EXPECT_FALSE((*e)->error().empty());
}

// Catches a muxer that keeps an index entry per fragment for the whole recording, which an hour on air
// grows by a fragment a second per track.
TEST(EscritorContenedor, UnFragmentadoLargoNoAcumulaMemoriaPorFragmento) {
  auto material = pruebas::materialCodificado({.segundos = 4});
  // One key frame and one sound packet are enough for the whole run: the writer never decodes
  // them, so only their times need to advance.
  const auto clave = std::find_if(material.unidades.begin(), material.unidades.end(),
                                  [](const pruebas::UnidadLeida& u) { return u.video && u.clave; });
  const auto sonido = std::find_if(material.unidades.begin(), material.unidades.end(),
                                   [](const pruebas::UnidadLeida& u) { return !u.video; });
  ASSERT_NE(clave, material.unidades.end());
  ASSERT_NE(sonido, material.unidades.end());
  auto o = opcionesPara(material, pruebas::carpetaTemporal("contenedor-largo") / "largo.mp4");
  o.fragmentado = true;
  o.intervaloFragmento = 0.5;
  auto e = EscritorContenedor::abrir(o);
  ASSERT_TRUE(e) << e.error();
  // One frame every half second makes each frame a fragment of its own, with the sound beside it.
  constexpr std::int64_t kPaso = 45000;
  std::int64_t fotograma = 0, muestras = 0;
  // Both counters live outside the lambda, so a second call continues the timeline instead of
  // sending times backwards.
  auto fragmentos = [&](int n) {
    for (int k = 0; k < n; ++k, ++fotograma) {
      ASSERT_TRUE((*e)->escribirVideo(clave->datos, fotograma * kPaso, fotograma * kPaso, kPaso, true))
          << (*e)->error();
      // Compares sound time with the end of this frame, cross-multiplied to stay in integers. For
      // frame 0 the limit is 24000 samples, so 24 packets go in and sound reaches 24576.
      while (muestras * 90000 < (fotograma + 1) * kPaso * 48000) {
        ASSERT_TRUE((*e)->escribirAudio(sonido->datos, muestras)) << (*e)->error();
        muestras += 1024;
      }
    }
  };
  // A first run lets buffers reach their working size, so the baseline excludes start-up
  // allocations.
  fragmentos(200);
  const auto antes = mallinfo2().uordblks;
  fragmentos(4000);
  const auto despues = mallinfo2().uordblks;
  if (antes == 0 && despues == 0) GTEST_SKIP() << "este malloc no da sus cuentas (un sanitizador)";
  // Two tracks' index for 4000 fragments is some 300 kB; the packets in flight are a few kB.
  EXPECT_LT(static_cast<double>(despues) - static_cast<double>(antes), 64.0 * 1024)
      << "memoria del proceso tras 4000 fragmentos más: " << antes << " -> " << despues << " bytes";
  EXPECT_FALSE(terminarYEsperar(std::move(*e)));
  // Without a random-access index at its end the file still reads to its last fragment.
  const auto duracion = pruebas::ejecutar(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", o.ruta.string()});
  // 4200 frames of half a second give 2100 seconds, with one second of tolerance.
  EXPECT_NEAR(std::strtod(duracion.c_str(), nullptr), static_cast<double>(fotograma) / 2, 1.0) << duracion;
}

}  // namespace
}  // namespace travia::plataforma
