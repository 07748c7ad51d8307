/*
 * Runs slideshows on a clock moved by hand, while decoding happens in real time on the source's
 * own queue. Tests build a source from generated one-colour pictures, move the clock with avanzar
 * and pull with tirar, which waits for the decoding to settle. They then check the slide index,
 * the playback state or the colour at the centre of the picture. The first pull should come before
 * the clock moves, because it starts the decoding that later changes depend on.
 */
#include "sources/content/FuentePresentacion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "testing/Esperar.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using V = ValorAjuste;
using E = EstadoReproduccionCaptura;
using plataforma::Rect;

class FuentePresentacionTest : public ::testing::Test {
 protected:
  // A one-colour PNG.
  std::string imagen(const std::string& nombre, const std::string& color, int ancho = 64, int alto = 48) {
    // A single frame from a synthetic colour source, written as an image file.
    auto r = pruebas::generarMedio(carpeta_.ruta(), nombre,
                                   {"-f", "lavfi", "-i", fmt::format("color=c={}:size={}x{}", color, ancho, alto),
                                    "-frames:v", "1"});
    EXPECT_TRUE(r.has_value()) << r.error();
    // EXPECT does not stop the test, so a failed generation goes on with an empty path.
    return r.value_or(fs::path{}).string();
  }
  // The list setting is text with one path per line. The source must be held by a shared_ptr,
  // since pedir needs weak_from_this and would otherwise decode nothing; its clock reads this
  // fixture, which has to outlive it.
  std::shared_ptr<FuentePresentacion> presentacion(const std::vector<std::string>& archivos,
                                                   DiccionarioAjustes a = {}) {
    std::string texto;
    for (const auto& e : archivos) texto += e + "\n";
    a["archivos"] = V::texto(texto);
    return std::make_shared<FuentePresentacion>("presentacion_imagenes", a, [this] { return reloj_.load(); });
  }
  // Pulls until every requested slide is decoded (the decoding runs on the
  // source's own queue, in real time).
  std::optional<plataforma::Imagen> tirar(FuentePresentacion& f) {
    // The clock stands still during the wait, so repeated pulls cannot run through several slides:
    // a change restarts the hold at zero elapsed.
    std::optional<plataforma::Imagen> img;
    pruebas::esperarQue(
        [&] {
          img = f.imagenActual();
          // A pull can queue the current and the next slide, so a picture taken while work is
          // pending may be missing or out of date.
          if (f.decodificando()) return false;
          // What the pull just asked for may have finished meanwhile.
          img = f.imagenActual();
          return !f.decodificando();
        },
        std::chrono::seconds(10));
    return img;
  }
  // Red, green and blue of the centre pixel.
  static std::array<int, 3> centro(const std::optional<plataforma::Imagen>& img, int ancho = 64, int alto = 48) {
    // No real channel is negative, so a missing picture fails against any expected colour that has
    // a 255 in it.
    if (!img) return {-1, -1, -1};
    auto b = pruebas::renderBGRA(*img, ancho, alto);
    // Row stride times the middle row, plus 4 bytes per pixel: for 64x48 that is row 24 and byte
    // 128. The bytes are in BGRA order, hence the reversed indices below.
    const std::uint8_t* p = b->plano(0) + b->paso(0) * static_cast<std::size_t>(alto / 2) + 4 * (ancho / 2);
    return {p[2], p[1], p[0]};
  }
  // The test pictures pass through Y'CbCr on the way to PNG, so a pure
  // colour comes back a step or two off.
  static ::testing::AssertionResult cerca(const std::array<int, 3>& c, const std::array<int, 3>& esperado) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(c[static_cast<std::size_t>(i)] - esperado[static_cast<std::size_t>(i)]) > 3)
        return ::testing::AssertionFailure() << fmt::format("{},{},{}", c[0], c[1], c[2]);
    }
    return ::testing::AssertionSuccess();
  }
  void avanzar(double s) { reloj_.store(reloj_.load() + s); }

  // Starting at 100 rather than 0 shows that only differences count; with a 0.7 s fade the first
  // inicio_ is 99.3.
  std::atomic<double> reloj_{100.0};
  pruebas::CarpetaTemporal carpeta_{"travia-presentacion"};
};

// Plain text order would put 10.png before 2.png. The note is left out by the folder listing, the
// missing text file by the extension check on single entries.
TEST_F(FuentePresentacionTest, CarpetaEnOrdenDeNombresYSoloImagenes) {
  fs::create_directories(carpeta_.ruta() / "fotos");
  imagen("fotos/10.png", "blue");
  imagen("fotos/2.png", "red");
  std::ofstream(carpeta_.ruta() / "fotos" / "nota.txt") << "x";
  const auto lista = FuentePresentacion::expandir({(carpeta_.ruta() / "fotos").string(), "/no/existe.txt"});
  const std::string c = (carpeta_.ruta() / "fotos").string();
  EXPECT_EQ(lista, (std::vector<std::string>{c + "/2.png", c + "/10.png"}));
}

TEST_F(FuentePresentacionTest, ElLienzoAutomaticoAbarcaLaMayorAnchuraYAltura) {
  auto f = presentacion({imagen("ancha.png", "red", 64, 48), imagen("alta.png", "blue", 48, 64)});
  EXPECT_EQ(f->tamanoNativo(), (Tamano{64, 64}));
  // This file is never written, yet its extension gets it into the list; with no size to read, the
  // canvas falls back to the default.
  auto g = presentacion({(carpeta_.ruta() / "rota.png").string()});
  EXPECT_EQ(g->tamanoNativo(), (Tamano{1920, 1080})) << "no readable image";
  auto h = presentacion({imagen("x.png", "red")}, {{"tamano", V::texto("1440x1080")}});
  EXPECT_EQ(h->tamanoNativo(), (Tamano{1440, 1080}));
}

TEST_F(FuentePresentacionTest, ConFundidoCambiaCada8_7SegundosSiguiendoLaCurvaSuave) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")});
  EXPECT_TRUE(cerca(centro(tirar(*f)), {255, 0, 0})) << "the first slide shows at once";
  // Elapsed time is counted from 99.3, so 107.99 gives 8.69, just short of the 8.7 needed, and 108
  // reaches it.
  avanzar(7.99);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 0);
  avanzar(0.01);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 1);
  // A quarter into the 0.7 s fade the eased progress is (3 − 0.5)·0.0625.
  avanzar(0.175);
  const auto c = centro(tirar(*f));
  const double e = (3 - 2 * 0.25) * 0.25 * 0.25;
  // e is 0.15625 here, so red should be near 215 and blue near 40.
  EXPECT_NEAR(c[0], 255 * (1 - e), 3);
  EXPECT_NEAR(c[2], 255 * e, 3);
  // 0.175 + 0.525 = 0.7, the end of the fade, so only the new slide is left.
  avanzar(0.525);
  EXPECT_TRUE(cerca(centro(tirar(*f)), {0, 0, 255}));
  // The second slide became current at 8.0 and holds 0.7 + 8 s.
  avanzar(7.99);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 1);
  avanzar(0.01);
  tirar(*f);
  // The change at 116.7 also shows the loop wrapping from the last slide to the first.
  EXPECT_EQ(f->diapositiva().first, 0);
}

TEST_F(FuentePresentacionTest, ConCorteCambiaCada8SegundosSinMezcla) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")}, {{"transicion", V::texto("corte")}});
  tirar(*f);
  avanzar(8.0);
  // With no transition the very pull that changes the slide already shows pure blue. The changes
  // fall at 108 and 116, as no fade time is added.
  EXPECT_TRUE(cerca(centro(tirar(*f)), {0, 0, 255}));
  avanzar(7.99);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 1);
  avanzar(0.01);
  EXPECT_TRUE(cerca(centro(tirar(*f)), {255, 0, 0}));
}

TEST_F(FuentePresentacionTest, UnTiempoDeCeroSostieneCadaDiapositiva50ms) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")},
                        {{"transicion", V::texto("corte")}, {"tiempo_diapositiva", V::numero(0)}});
  tirar(*f);
  // A hold of 0 is raised to 0.05 s, so 49 ms is too early and 50 ms is enough.
  avanzar(0.049);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 0);
  avanzar(0.001);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 1);
}

TEST_F(FuentePresentacionTest, LaPausaConservaElTiempoQueQueda) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")}, {{"transicion", V::texto("corte")}});
  tirar(*f);
  avanzar(3);
  f->reproducirPausar();
  EXPECT_EQ(f->estadoReproduccion(), E::pausado);
  avanzar(10);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 0);
  // Resuming at 113 after the pause at 103 moves the start from 100 to 110, so the change falls
  // due at 118.
  f->reproducirPausar();
  avanzar(4.99);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 0) << "5 s were left when it paused";
  avanzar(0.01);
  tirar(*f);
  EXPECT_EQ(f->diapositiva().first, 1);
}

TEST_F(FuentePresentacionTest, UnaVezTerminaEnLaUltimaYPuedeOcultarse) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")},
                        {{"transicion", V::texto("corte")},
                         {"modo_reproduccion", V::texto("una_vez")},
                         {"ocultar_al_terminar", V::booleano(true)}});
  tirar(*f);
  avanzar(8);
  tirar(*f);
  avanzar(8);
  // The second hold ends with no next slide, so this pull finishes the show and hides it at once.
  // There is nothing to decode, so a plain pull will do.
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->estadoReproduccion(), E::terminado);
  // Past the last slide the command wraps to the first and clears the finished state, which also
  // ends the hiding.
  f->siguiente();
  EXPECT_TRUE(cerca(centro(tirar(*f)), {255, 0, 0}));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
}

TEST_F(FuentePresentacionTest, AleatorioAlternaYAnteriorRecorreLoMostrado) {
  auto f = presentacion({imagen("r.png", "red"), imagen("b.png", "blue")},
                        {{"transicion", V::texto("corte")}, {"modo_reproduccion", V::texto("aleatorio")}});
  tirar(*f);
  std::vector<int> vistas = {f->diapositiva().first};
  for (int i = 0; i < 4; ++i) {
    avanzar(8);
    tirar(*f);
    vistas.push_back(f->diapositiva().first);
  }
  // A random draw excludes the current slide, so with two images each one must differ from the one
  // before.
  for (std::size_t i = 1; i < vistas.size(); ++i) EXPECT_NE(vistas[i], vistas[i - 1]) << "two images alternate";
  // Back through what was shown, newest first; then it stays put.
  for (std::size_t i = vistas.size() - 1; i-- > 0;) {
    // Five slides seen leave four in the history, and each step back takes the newest.
    f->anterior();
    EXPECT_EQ(f->diapositiva().first, vistas[i]);
  }
  // The history is now empty, so the slide stays. Had the steps back been recorded, this one would
  // move to the other image.
  f->anterior();
  EXPECT_EQ(f->diapositiva().first, vistas[0]);
}

TEST_F(FuentePresentacionTest, RetratoCentradoEntreBandasTransparentes) {
  // A plain colour has no bounds, so it is cropped to give it a size. The scale is 48/64 = 0.75,
  // the width 36, and (64 - 36) / 2 = 14 is left on each side.
  const auto ajustada = FuentePresentacion::ajustar(plataforma::Imagen::color({1, 0, 0, 1}).recortada(Rect(0, 0, 48, 64)),
                                                    Tamano{64, 48});
  EXPECT_EQ(ajustada.extension(), Rect(14, 0, 36, 48));
  // Both ratios are 4, so 16x12 fills the canvas exactly.
  const auto pequena = FuentePresentacion::ajustar(plataforma::Imagen::color({1, 0, 0, 1}).recortada(Rect(0, 0, 16, 12)),
                                                   Tamano{64, 48});
  EXPECT_EQ(pequena.extension(), Rect(0, 0, 64, 48)) << "a small image is enlarged to fit";
}

TEST_F(FuentePresentacionTest, SinImagenesAvisaYNoMuestraNada) {
  auto f = presentacion({});
  // The notice is set during construction, so it is there before any pull.
  EXPECT_EQ(f->aviso().value_or(""), "Agrega imágenes o una carpeta en Propiedades.");
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->estadoReproduccion(), E::detenido);
}

}  // namespace
}  // namespace travia
