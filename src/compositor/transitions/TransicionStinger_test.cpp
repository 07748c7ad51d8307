/*
 * Checks the stinger against real clips that ffmpeg generates in a temporary folder. The tests
 * cover the switch point, unusable sources, frame choice in both decoding modes, blending, the
 * preload budget and a read that fails midway. Frame choice is judged against a reference list
 * decoded directly by the reader, and scenes are plain colours so that a single pixel shows which
 * one is visible.
 */
#include "compositor/transitions/TransicionStinger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

using plataforma::BufferPixeles;
using plataforma::Imagen;
namespace fs = std::filesystem;

// Every frame a different grey (Y = 2·frame number), so a frame is known by its bytes.
const std::string kGrises = "color=c=black:size=64x36:rate=60:duration=2,geq=lum='2*N':cb=128:cr=128";

class TransicionStingerTest : public ::testing::Test {
 protected:
  // Runs ffmpeg with the given arguments and the output path last, where ffmpeg expects it. A
  // failed run is recorded without stopping the test, and the path is returned either way.
  std::string medio(const std::string& nombre, std::vector<std::string> args) {
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg", "-v", "error", "-y"};
    o.argumentos.insert(o.argumentos.end(), args.begin(), args.end());
    const std::string ruta = (carpeta_.ruta() / nombre).string();
    o.argumentos.push_back(ruta);
    const auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(120));
    EXPECT_TRUE(r && r->codigo == 0) << nombre;
    return ruta;
  }
  // The clip has 120 frames with luma from 0 to 238. Lossless encoding (-qp 0) matters, since
  // neighbouring frames differ by only 2 and compression could make them indistinguishable.
  std::string grises() { return medio("grises.mp4", {"-f", "lavfi", "-i", kGrises, "-c:v", "libx264", "-qp", "0"}); }

  static std::shared_ptr<TransicionStinger> stinger(const std::string& ruta, DiccionarioAjustes mas = {}) {
    // Set last, so the path argument wins over any path in the extra settings.
    mas["path"] = ValorAjuste::texto(ruta);
    return TransicionRender::crear<TransicionStinger>(mas);
  }

  // Every frame of a file in order, decoded straight by the reader.
  static std::vector<plataforma::CuadroMedios> todos(const std::string& ruta) {
    plataforma::OrigenMedios o;
    o.direccion = ruta;
    auto l = plataforma::LectorMedios::abrir(o);
    EXPECT_TRUE(l.has_value());
    std::vector<plataforma::CuadroMedios> r;
    // EXPECT_TRUE does not leave the function, so the loop condition also covers a reader that
    // failed to open and yields an empty list.
    while (l) {
      auto c = (*l)->siguienteCuadro(plataforma::FormatoCuadro::bgra);
      if (!c || !*c) break;
      r.push_back(std::move(**c));
    }
    return r;
  }

  // Compares row by row, each buffer with its own stride, so padding bytes and differing strides
  // do not count as differences. Four bytes per pixel assumes BGRA.
  static bool iguales(const BufferPixeles& x, const BufferPixeles& y) {
    if (x.ancho() != y.ancho() || x.alto() != y.alto()) return false;
    for (int f = 0; f < x.alto(); ++f) {
      if (std::memcmp(x.plano(0) + f * x.paso(0), y.plano(0) + f * y.paso(0), static_cast<std::size_t>(x.ancho()) * 4))
        return false;
    }
    return true;
  }

  pruebas::CarpetaTemporal carpeta_{"stinger"};
};

TEST_F(TransicionStingerTest, PuntoDeCambioYDuracion) {
  const auto ruta = grises();
  struct Caso {
    DiccionarioAjustes ajustes;
    double punto;
  };
  // The clip lasts 2 s at 60 fps: frame 30 is 0.5 s, so 0.25; 5000 ms would be 2.5 and clamps to
  // 1; 500 ms is 0.25; the default of 0 ms switches at the start.
  const std::vector<Caso> casos{
      {{{"transition_point_type", ValorAjuste::texto("frame")}, {"transition_point_frame", ValorAjuste::numero(30)}},
       0.25},
      {{{"transition_point", ValorAjuste::numero(5000)}}, 1},
      {{{"transition_point", ValorAjuste::numero(500)}}, 0.25},
      {{}, 0},
      // Any type but exactly "frame" reads the time.
      {{{"transition_point_type", ValorAjuste::texto("Frame")}, {"transition_point", ValorAjuste::numero(1000)},
        {"transition_point_frame", ValorAjuste::numero(30)}},
       0.5},
  };
  for (const auto& caso : casos) {
    const auto t = stinger(ruta, caso.ajustes);
    ASSERT_TRUE(t->duracionPropia());
    EXPECT_NEAR(*t->duracionPropia(), 2.0, 0.02);
    EXPECT_NEAR(t->puntoCambio(), caso.punto, 0.01);
  }
  EXPECT_TRUE(CatalogoTransiciones::crear("stinger_transition"));
}

// Covers no path, a file with only sound and a missing file. The configured 100 ms must be ignored
// in favour of 0.5, and only the empty path may leave no error.
TEST_F(TransicionStingerTest, SinVideoUsaraLaLongitudPedidaYCambiaALaMitad) {
  const auto sonido = medio("sonido.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
  ContextoRenderComposicion c(nullptr, 0, {8, 8}, 30);
  const Imagen a = Imagen::color({1, 0, 0, 1}), b = Imagen::color({0, 0, 1, 1});
  for (const std::string& ruta : {std::string(), sonido, (carpeta_.ruta() / "no-existe.mp4").string()}) {
    const auto t = stinger(ruta, {{"transition_point", ValorAjuste::numero(100)}});
    EXPECT_FALSE(t->duracionPropia()) << ruta;
    EXPECT_EQ(t->puntoCambio(), 0.5) << ruta;
    EXPECT_EQ(t->error().has_value(), !ruta.empty()) << ruta;
    t->comenzar(0);
    // Pixels are BGRA, so index 2 is the red outgoing scene and index 0 the blue incoming one. The
    // progress values 0.49 and 0.51 straddle the fallback point.
    EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(t->mezclar(a, b, 0.49, c), 8, 8), 1, 1)[2], 255) << ruta;
    EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(t->mezclar(a, b, 0.51, c), 8, 8), 1, 1)[0], 255) << ruta;
  }
}

TEST_F(TransicionStingerTest, EligeElFotogramaEnStreamingYPrecargado) {
  const auto ruta = grises();
  const auto ts = medio("grises.ts", {"-f", "lavfi", "-i", kGrises, "-c:v", "libx264", "-qp", "0", "-f", "mpegts"});
  for (const auto& archivo : {ruta, ts}) {
    const auto ref = todos(archivo);
    ASSERT_GT(ref.size(), 100u);
    EXPECT_NEAR(ref.front().pts, 0, 1e-6) << "the container's start time is subtracted";
    // A plain linear scan works out the expected frame independently of the binary search and
    // lookahead being tested. Its 0.0005 repeats the stinger's tolerance and must change with it.
    const auto esperado = [&](double t) -> const BufferPixeles& {
      std::size_t i = 0;
      while (i + 1 < ref.size() && ref[i + 1].pts <= t + 0.0005) ++i;
      return *ref[i].buffer;
    };
    for (bool precarga : {false, true}) {
      SCOPED_TRACE(archivo + (precarga ? " precargado" : " streaming"));
      const auto t = stinger(archivo, {{"preload", ValorAjuste::booleano(precarga)}});
      EXPECT_EQ(t->precargado(), precarga);
      t->comenzar(0);
      // Forwards, then back (the reader reopens), then a frame's exact time.
      for (double s : {0.0, 0.004, 1.0, 0.5, 0.5 + 1.0 / 60, 1.99, 5.0}) {
        // At 60 fps, 0.004 s still shows frame 0, 0.5 + 1/60 lands on frame 31 despite rounding,
        // and 5.0, past the end, holds the last frame.
        const auto b = t->fotograma(s);
        ASSERT_TRUE(b) << s;
        EXPECT_TRUE(iguales(*b, esperado(s))) << s;
      }
      t->terminar();
    }
  }
}

// Half-transparent red must cover the scene exactly once: about 128 of red, plus the scene's green
// times 1 - 128/255. That gives green near 127 before the point and near 51 after it, with opaque
// alpha.
TEST_F(TransicionStingerTest, AlfaPremultiplicadoSobreLaEscena) {
  const auto ruta = medio("alfa.mov", {"-f", "lavfi", "-i", "color=c=red@0.5:size=64x36:rate=60:duration=2,format=argb",
                                       "-c:v", "qtrle"});
  // 1000 ms of a 2 s clip puts the switch at 0.5, between the two progress values sampled below.
  const auto t = stinger(ruta, {{"transition_point", ValorAjuste::numero(1000)}});
  ContextoRenderComposicion c(nullptr, 0, {32, 18}, 30);
  const auto escena = [](float g) { return Imagen::color({0, g, 0, 1}); };
  t->comenzar(0);
  for (double p : {0.25, 0.75}) {
    // Outgoing green 1.0 before the point, incoming green 0.4 after it, under half-transparent red.
    const double g = p < 0.5 ? 255 : 0.4 * 255;
    const auto px = pruebas::pixel(*pruebas::renderBGRA(t->mezclar(escena(1), escena(0.4f), p, c), 32, 18), 10, 9);
    EXPECT_NEAR(px[2], 128, 3) << p;
    EXPECT_NEAR(px[1], g * (1 - 128.0 / 255), 3) << p;
    EXPECT_EQ(px[3], 255);
  }
  t->terminar();
}

TEST_F(TransicionStingerTest, LaPrecargaSeDetieneEnElPresupuesto) {
  const auto ruta = grises();
  auto t = TransicionRender::crear<TransicionStinger>();
  // Less than the video's 120 frames of 64 × 36 × 4 bytes: it streams instead of freezing.
  t->presupuestoPrecarga = 50 * 64 * 36 * 4;
  // The budget has to be lowered before this call, because applying the settings is what loads the
  // video. The clip needs 1,105,920 bytes and the budget allows 460,800.
  t->establecerAjustes({{"path", ValorAjuste::texto(ruta)}, {"preload", ValorAjuste::booleano(true)}});
  EXPECT_FALSE(t->precargado());
  ASSERT_TRUE(t->duracionPropia());
  t->comenzar(0);
  const auto ref = todos(ruta);
  const auto b = t->fotograma(1.5);
  ASSERT_TRUE(b);
  // 1.5 s at 60 fps is frame 90, beyond the 50 frames that would have fitted, so a match shows the
  // clip was streamed whole.
  EXPECT_TRUE(iguales(*b, *ref[90].buffer));
}

TEST_F(TransicionStingerTest, UnFalloDeLecturaTerminaComoCorte) {
  // A file cut short after its header: the reader opens it, then fails mid-run.
  const auto entero = medio("entero.mp4", {"-f", "lavfi", "-i", kGrises, "-c:v", "libx264", "-qp", "0",
                                           "-movflags", "+faststart"});
  const auto truncado = (carpeta_.ruta() / "truncado.mp4").string();
  fs::copy_file(entero, truncado);
  fs::resize_file(truncado, fs::file_size(entero) / 3);
  const auto t = stinger(truncado, {{"transition_point", ValorAjuste::numero(1000)}});
  // Whether such a file opens at all depends on the demuxer. Without a duration there would be no
  // run to interrupt, so the test is skipped.
  if (!t->duracionPropia()) GTEST_SKIP() << "this build's demuxer refuses the cut file at open";
  ContextoRenderComposicion c(nullptr, 0, {8, 8}, 30);
  const Imagen a = Imagen::color({1, 0, 0, 1}), b = Imagen::color({0, 0, 1, 1});
  t->comenzar(0);
  (void)t->mezclar(a, b, 0.95, c);  // reads to the cut
  // The failure met at 0.95 must persist into this call. Progress 0.96 is past the switch at 0.5,
  // so pure blue means no video frame was drawn over the incoming scene.
  const auto px = pruebas::pixel(*pruebas::renderBGRA(t->mezclar(a, b, 0.96, c), 8, 8), 1, 1);
  EXPECT_EQ(px[0], 255);  // the incoming scene, bare
  EXPECT_EQ(px[2], 0);
}

}  // namespace
}  // namespace travia
