/*
 * Exercises the image file source with real files written to a temporary folder and a clock the
 * tests set by hand. A typical test creates the source, waits until cargando() is false, moves the
 * clock and compares the corner pixel of the picture with a known colour. Asking for the picture
 * is itself an action here, because it may queue a check of the file's date; tests that depend on
 * that check wait again before looking at the result.
 */
#include "sources/content/FuenteImagen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "compositor/EscenaRender.h"
#include "foundation/Idioma.h"
#include "sources/CatalogoFuentes.h"
#include "testing/Esperar.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ArchivosImagenPrueba.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using V = ValorAjuste;

class FuenteImagenTest : public ::testing::Test {
 protected:
  std::string escribir(const std::string& nombre, const std::string& bytes) {
    const auto ruta = carpeta_.ruta() / nombre;
    std::ofstream(ruta, std::ios::binary) << bytes;
    return ruta.string();
  }
  std::string png(const std::string& nombre, const std::string& color, int ancho = 8, int alto = 6) {
    auto r = pruebas::generarMedio(carpeta_.ruta(), nombre,
                                   {"-f", "lavfi", "-i", "color=c=" + color + ":size=" + std::to_string(ancho) +
                                                             "x" + std::to_string(alto) + ",format=rgb24",
                                    "-frames:v", "1"});
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{}).string();
  }
  // The clock function refers to the fixture, so a source made here must not outlive the test that
  // holds it.
  std::shared_ptr<FuenteImagen> fuente(DiccionarioAjustes a) {
    return FuenteImagen::crear("imagen", a, [this] { return reloj_.load(); });
  }
  // Waits (bounded) until no load is queued or running.
  static void esperar(const FuenteImagen& f) {
    pruebas::esperarQue([&] { return !f.cargando(); }, std::chrono::seconds(20));
    ASSERT_FALSE(f.cargando());
  }
  // B, G, R, A of the picture's top-left pixel.
  static pruebas::Bgra8 esquina(const std::optional<plataforma::Imagen>& img) {
    if (!img) return {1, 1, 1, 1};
    const auto e = img->extension();
    auto b = pruebas::renderBGRA(*img, static_cast<int>(e.ancho()), static_cast<int>(e.alto()));
    // Rows are counted from the bottom, which puts the top one at height minus 1.
    return pruebas::pixel(*b, 0, static_cast<int>(e.alto()) - 1);
  }

  // Atomic because the source also reads the clock on its queue when a load ends. Starting at 100
  // puts it well over a second past the source's initial check time of 0, so the first request for
  // a picture queues a file check.
  std::atomic<double> reloj_{100};
  pruebas::CarpetaTemporal carpeta_{"fuente-imagen"};
};

// Channels are in B, G, R, A order, so red has its 255 in third place.
constexpr pruebas::Bgra8 kRojo{0, 0, 255, 255};
constexpr pruebas::Bgra8 kAzul{255, 0, 0, 255};

TEST_F(FuenteImagenTest, LaFabricaLaCreaYCargaElArchivo) {
  const auto ruta = png("a.png", "red", 10, 4);
  auto f = CatalogoFuentes::crearFuente("imagen", {{"archivo", V::texto(ruta)}});
  ASSERT_TRUE(f);
  // The cast relies on the factory returning a FuenteImagen for "imagen".
  esperar(static_cast<FuenteImagen&>(*f));
  EXPECT_EQ(f->tamanoNativo(), (Tamano{10, 4}));
  EXPECT_EQ(esquina(f->imagenActual()), kRojo);
}

// Each bad file leaves a warning and nothing else: no picture, no size.
TEST_F(FuenteImagenTest, EntradasMalasDanSoloUnAviso) {
  const auto malos = pruebas::archivosImagenMalos(carpeta_.ruta(), png("bueno.png", "red", 64, 48));
  struct Caso {
    std::string ruta;
    std::string aviso;
  };
  std::vector<Caso> casos{{"", T("Elige un archivo de imagen en Propiedades.")},
                          {malos[0].string(), T("No se encontró la imagen «{0}».", "falta.png")}};
  // The first bad path is the one that doesn't exist and has its own text above; the rest exist
  // but can't be decoded, so they share the other warning.
  for (std::size_t i = 1; i < malos.size(); ++i)
    casos.push_back({malos[i].string(), T("No se pudo leer la imagen «{0}».", malos[i].filename().string())});
  for (const auto& c : casos) {
    auto f = fuente({{"archivo", V::texto(c.ruta)}});
    // With an empty path nothing is queued, and this returns at once with the warning already set.
    esperar(*f);
    EXPECT_EQ(f->aviso(), c.aviso) << c.ruta;
    EXPECT_FALSE(f->imagenActual()) << c.ruta;
    EXPECT_EQ(f->tamanoNativo(), (Tamano{})) << c.ruta;
  }
}

TEST_F(FuenteImagenTest, ElGIFSeReproducePorElReloj) {
  // Each pair is a delay in hundredths of a second and whether the frame is blue. Delays of 0 and
  // 1 are played as 0.1 s, while 5 and 20 keep their 0.05 and 0.2 s.
  const auto ruta = escribir("a.gif", pruebas::gifAnimado({{0, false}, {1, true}, {5, false}, {20, true}}));
  auto f = fuente({{"archivo", V::texto(ruta)}});
  esperar(*f);
  ASSERT_TRUE(f->esAnimada());
  const auto a = CargadorImagenCaptura::cargar(ruta);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->duraciones, (std::vector<double>{0.1, 0.1, 0.05, 0.2}));
  // Frames begin at 0, 0.1, 0.2 and 0.25 s; the whole loop lasts 0.45 s.
  struct Caso {
    double t;
    pruebas::Bgra8 color;
  };
  // The clock stood at 100 when the load ended, so t is the time since the first frame. The last
  // case wraps round: 0.57 less one loop of 0.45 is 0.12, inside the second frame.
  for (const auto& c : {Caso{0.05, kRojo}, Caso{0.15, kAzul}, Caso{0.22, kRojo}, Caso{0.3, kAzul},
                        Caso{0.45 + 0.12, kAzul}}) {
    reloj_ = 100 + c.t;
    EXPECT_EQ(esquina(f->imagenActual()), c.color) << c.t;
  }
  // Starting again restarts the animation.
  reloj_ = 200;
  f->iniciar();
  // Without the restart, 100.01 s would have passed since the load, which is 0.11 s into a loop
  // and would show the blue second frame. Red therefore proves that iniciar moved the start to
  // 200.
  reloj_ = 200.01;
  EXPECT_EQ(esquina(f->imagenActual()), kRojo);

  const auto uno = escribir("uno.gif", pruebas::gifAnimado({{30, true}}));
  const auto quieta = CargadorImagenCaptura::cargar(uno);
  ASSERT_TRUE(quieta);
  // A single frame has no duration, even though the file gives it a delay of 30.
  EXPECT_EQ(quieta->duraciones, (std::vector<double>{0}));
  EXPECT_EQ(CargadorImagenCaptura::duracionCuadro(0.005), 0.1);
  EXPECT_EQ(CargadorImagenCaptura::duracionCuadro(0.05), 0.05);
}

// The reference is ffmpeg's own decoding of the same file.
TEST_F(FuenteImagenTest, EnElLienzoSeVenLosPixelesDelArchivo) {
  auto r = pruebas::generarMedio(carpeta_.ruta(), "patron.png", {"-f", "lavfi", "-i", "testsrc=size=32x24",
                                                                 "-frames:v", "1"});
  ASSERT_TRUE(r.has_value());
  auto crudo = pruebas::generarMedio(carpeta_.ruta(), "patron.bgra",
                                     {"-i", r->string(), "-f", "rawvideo", "-pix_fmt", "bgra"});
  ASSERT_TRUE(crudo.has_value());
  std::ifstream e(*crudo, std::ios::binary);
  const std::string ref(std::istreambuf_iterator<char>(e), {});
  ASSERT_EQ(ref.size(), 32u * 24u * 4u);

  auto f = fuente({{"archivo", V::texto(r->string())}});
  esperar(*f);
  EscenaRender escena("e", {32, 24});
  escena.agregar(f);
  auto img = escena.imagenActual();
  ASSERT_TRUE(img);
  auto b = pruebas::renderBGRA(*img, 32, 24);
  for (auto [x, fila] : {std::pair{0, 0}, {5, 3}, {31, 0}, {16, 12}, {0, 23}, {31, 23}, {20, 20}}) {
    // The raw reference stores its rows from the top, four bytes a pixel, while the rendered
    // buffer is read from the bottom: file row 0 is compared with y = 23.
    const auto* q = reinterpret_cast<const unsigned char*>(ref.data()) + (fila * 32 + x) * 4;
    EXPECT_EQ(pruebas::pixel(*b, x, 23 - fila), (pruebas::Bgra8{q[0], q[1], q[2], q[3]})) << x << "," << fila;
  }
}

TEST_F(FuenteImagenTest, SeRecargaCuandoCambiaLaFechaDelArchivo) {
  const auto ruta = png("cambia.png", "red");
  auto f = fuente({{"archivo", V::texto(ruta)}});
  esperar(*f);
  ASSERT_EQ(esquina(f->imagenActual()), kRojo);
  const auto fecha = fs::last_write_time(ruta);

  // Same date, new pixels: nothing new is shown.
  fs::copy_file(png("azul.png", "blue"), ruta, fs::copy_options::overwrite_existing);
  fs::last_write_time(ruta, fecha);
  reloj_ = 102;
  // The returned picture is not needed; the call is made because it queues the date check.
  f->imagenActual();
  esperar(*f);
  reloj_ = 104;
  f->imagenActual();
  esperar(*f);
  EXPECT_EQ(esquina(f->imagenActual()), kRojo);

  // A new date: the next request after a second loads it.
  fs::last_write_time(ruta, fecha + std::chrono::seconds(5));
  // Only half a second after the check at 104, so the new date is not looked at yet and red stays.
  reloj_ = 104.5;
  f->imagenActual();
  esperar(*f);
  EXPECT_EQ(esquina(f->imagenActual()), kRojo);
  reloj_ = 105.2;
  f->imagenActual();
  // One wait covers both the check and the reload it starts, because the reload is counted before
  // the check stops counting.
  esperar(*f);
  EXPECT_EQ(esquina(f->imagenActual()), kAzul);
}

TEST_F(FuenteImagenTest, DosCambiosSeguidosMuestranSoloElSegundo) {
  const auto rojo = png("rojo.png", "red", 1200, 900);
  const auto falta = (carpeta_.ruta() / "falta.png").string();
  auto f = fuente({});
  f->establecerAjustes({{"archivo", V::texto(rojo)}});
  // This has to arrive before the red picture is loaded; its 1200 x 900 pixels give the decoder
  // more to do. When that load ends, its path no longer matches the setting and the result is
  // dropped.
  f->establecerAjustes({{"archivo", V::texto(falta)}});
  esperar(*f);
  // Had the first load not been thrown away, its picture would show.
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->aviso(), T("No se encontró la imagen «{0}».", "falta.png"));

  const auto azul = png("azul.png", "blue");
  f->establecerAjustes({{"archivo", V::texto(rojo)}});
  f->establecerAjustes({{"archivo", V::texto(azul)}});
  esperar(*f);
  EXPECT_EQ(esquina(f->imagenActual()), kAzul);
  // The default 8 x 6 size tells the blue file from the 1200 x 900 red one.
  EXPECT_EQ(f->tamanoNativo(), (Tamano{8, 6}));
}

TEST_F(FuenteImagenTest, DescargarAlNoMostrarse) {
  const auto ruta = png("a.png", "red");
  for (bool descargar : {false, true}) {
    auto f = fuente({{"archivo", V::texto(ruta)}, {"descargar_no_visible", V::booleano(descargar)}});
    esperar(*f);
    f->iniciar();
    f->detener();
    // This request also queues a date check, but with the picture unloaded the check finds no
    // animation held and doesn't load the file again. That is left to the next iniciar.
    EXPECT_EQ(f->imagenActual().has_value(), !descargar);
    f->iniciar();
    esperar(*f);
    EXPECT_EQ(esquina(f->imagenActual()), kRojo) << descargar;
  }
}

}  // namespace
}  // namespace travia
