/*
 * Checks how a scene item measures, places, filters and fades its source. The geometry tests
 * compare numbers only, from tables of cases worked out by hand. The drawing tests build a context
 * by hand, run imagenProcesada or dibujar on test sources, and look at extents, single pixels, or
 * whether the background came back untouched. Two helpers stand in for real effects: a filter that
 * wraps a function and logs what it was given, and a transition that counts its starts.
 */
#include "compositor/ElementoEscena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

#include "compositor/FuncionesComposicion.h"
#include "compositor/RegistroFiltrosFuente.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

using plataforma::ColorRGBA;
using plataforma::Imagen;
using plataforma::Rect;
using pruebas::Bgra8;
using pruebas::FuenteColorPrueba;

// The default opaque red lets a test over a black background read the item's opacity straight from
// the red channel.
std::shared_ptr<ElementoEscena> elementoDe(Tamano nativo, ColorRGBA color = {1, 0, 0, 1}) {
  return std::make_shared<ElementoEscena>(std::make_shared<FuenteColorPrueba>(color, nativo), "e");
}

TEST(ElementoEscena, AjusteALaCaja) {
  struct Caso {
    const char* nombre;
    TipoAjusteCaja tipo;
    Tamano contenido, caja, escalaPropia;
    Tamano escala;
    Punto desplazamiento;
  };
  // In the first case the scale is the smaller of 960/1920 and 960/1080, so 0.5; the height
  // becomes 540, and half of the remaining 420 gives the offset 210. The size-limited case stays
  // at 1 and centres 640x360 with half of 1280 and of 720.
  const std::vector<Caso> casos{
      {"dentro", TipoAjusteCaja::escalarDentro, {1920, 1080}, {960, 960}, {1, 1}, {0.5, 0.5}, {0, 210}},
      {"máximo no agranda", TipoAjusteCaja::soloTamanoMaximo, {640, 360}, {1920, 1080}, {1, 1}, {1, 1}, {640, 360}},
      {"cubrir", TipoAjusteCaja::escalarCubrir, {100, 50}, {100, 100}, {1, 1}, {2, 2}, {-50, 0}},
      {"estirar conserva el espejo", TipoAjusteCaja::estirar, {100, 50}, {200, 200}, {-3, 1}, {-2, 4}, {0, 0}},
      {"centrar", TipoAjusteCaja::centrar, {50, 50}, {100, 60}, {1, 1}, {1, 1}, {25, 5}},
      {"sin caja", TipoAjusteCaja::ninguno, {100, 50}, {7, 7}, {-1, 2}, {-1, 2}, {0, 0}},
      {"contenido vacío", TipoAjusteCaja::estirar, {0, 50}, {7, 7}, {1, 1}, {1, 1}, {0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto e = elementoDe({1, 1});
    e->tipoCaja = c.tipo;
    e->tamanoCaja = c.caja;
    e->escala = c.escalaPropia;
    const auto r = e->escalaYCaja(c.contenido);
    EXPECT_EQ(r.escala, c.escala);
    EXPECT_EQ(r.desplazamiento, c.desplazamiento);
    // With no box type or with empty content there is no fit, so the returned box is the content
    // times the item's own scale and the configured 7x7 is ignored.
    if (c.tipo == TipoAjusteCaja::ninguno || c.contenido.ancho <= 0) {
      EXPECT_EQ(r.caja, (Tamano{c.contenido.ancho * std::abs(c.escalaPropia.ancho),
                                c.contenido.alto * std::abs(c.escalaPropia.alto)}));
    } else {
      EXPECT_EQ(r.caja, c.caja);
    }
  }
}

TEST(ElementoEscena, EsquinasAnclaYRotacion) {
  struct Caso {
    const char* nombre;
    Tamano nativo;
    Punto posicion;
    AlineacionElemento alineacion;
    double rotacion;
    Tamano escala;
    std::array<Punto, 4> esquinas;  // TL, TR, BR, BL on screen
  };
  using A = AlineacionElemento;
  // The quarter turn, worked on the top left corner: it lies at (-50, -25) from the centre, turns
  // clockwise to (25, -50), and from the position (50, 50) ends at (75, 0). The corners keep their
  // names while turning, so the first one is now at the top right.
  const std::vector<Caso> casos{
      {"arriba izquierda", {100, 50}, {10, 20}, A::arribaIzquierda, 0, {1, 1}, {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
      {"abajo derecha", {40, 20}, {100, 100}, A::abajoDerecha, 0, {1, 1}, {{{60, 80}, {100, 80}, {100, 100}, {60, 100}}}},
      {"90° horario sobre el centro", {100, 50}, {50, 50}, A::centro, 90, {1, 1},
       {{{75, 0}, {75, 100}, {25, 100}, {25, 0}}}},
      {"escala 2 desde el centro", {10, 10}, {50, 50}, A::centro, 0, {2, 2}, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto e = elementoDe(c.nativo);
    e->posicion = c.posicion;
    e->alineacion = c.alineacion;
    e->rotacion = c.rotacion;
    e->escala = c.escala;
    // The canvas height is only used to flip y and flip it back, so the expected corners do not
    // depend on 1080.
    const auto r = e->esquinasEnLienzo(1080);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(r[i].x, c.esquinas[i].x, 1e-9) << i;
      EXPECT_NEAR(r[i].y, c.esquinas[i].y, 1e-9) << i;
    }
    // The hit test agrees with the outline: the corners count, just outside does not.
    EXPECT_TRUE(e->contiene(c.esquinas[0], 1080));
    EXPECT_TRUE(e->contiene(c.esquinas[2], 1080));
    const Punto centro{(c.esquinas[0].x + c.esquinas[2].x) / 2, (c.esquinas[0].y + c.esquinas[2].y) / 2};
    EXPECT_TRUE(e->contiene(centro, 1080));
    // In the rotated case this point is (25.5, 100.5): still within the horizontal span of 25 to
    // 75, and outside only because it passes 100 vertically.
    EXPECT_FALSE(e->contiene({c.esquinas[2].x + 0.5, c.esquinas[2].y + 0.5}, 1080));
  }
}

TEST(ElementoEscena, RecorteYAjustesRapidos) {
  auto e = elementoDe({100, 50});
  e->recorte = {10, 20, 5, 0};
  EXPECT_EQ(e->tamanoRecortado(), (Tamano{70, 45}));
  // The crop sums to 120, more than the native width of 100, so the width stops at 0; a given
  // width of 200 leaves 80.
  e->recorte = {60, 60, 0, 0};
  EXPECT_EQ(e->tamanoRecortado(), (Tamano{0, 50}));
  EXPECT_EQ(e->tamanoRecortado(Tamano{200, 10}), (Tamano{80, 10}));

  e->posicion = {3, 4};
  e->rotacion = 30;
  e->escala = {2, 2};
  e->alineacion = AlineacionElemento::abajo;
  e->ajustarALienzo({1920, 1080}, TipoAjusteCaja::escalarDentro);
  EXPECT_EQ(e->tipoCaja, TipoAjusteCaja::escalarDentro);
  EXPECT_EQ(e->tamanoCaja, (Tamano{1920, 1080}));
  EXPECT_EQ(e->posicion, (Punto{0, 0}));
  EXPECT_EQ(e->rotacion, 0);
  EXPECT_EQ(e->alineacion, AlineacionElemento::arribaIzquierda);
  // Fitting to the canvas must leave scale and crop alone; only the full reset below clears them.
  EXPECT_EQ(e->escala, (Tamano{2, 2}));
  EXPECT_EQ(e->recorte, (RecorteElemento{60, 60, 0, 0}));
  e->restablecerTransformacion();
  EXPECT_EQ(e->escala, (Tamano{1, 1}));
  EXPECT_EQ(e->recorte, RecorteElemento::ninguno);
  EXPECT_EQ(e->tipoCaja, TipoAjusteCaja::ninguno);
  EXPECT_EQ(desdeTexto<FiltradoEscalaElemento>("Área (alta calidad)"), FiltradoEscalaElemento::area);
  // The lookup is exact about case: the table holds "Lanczos", so the lowercase text finds
  // nothing.
  EXPECT_EQ(desdeTexto<FiltradoEscalaElemento>("lanczos"), std::nullopt);
}

TEST(RecorteElemento, FormaGuardada) {
  const RecorteElemento r{1, -2, 3, 40};
  const nlohmann::json j = r;
  EXPECT_EQ(j, nlohmann::json::parse(R"({"izquierda":1,"derecha":-2,"arriba":3,"abajo":40})"));
  EXPECT_EQ(decodificarJSON<RecorteElemento>(j), r);
  // One way to fail per text: a missing side, a fraction, a number written as a string, and a
  // value too large for an int.
  for (const char* malo : {R"({"izquierda":1,"derecha":2,"arriba":3})", R"({"izquierda":1.5,"derecha":2,"arriba":3,"abajo":4})",
                           R"({"izquierda":1,"derecha":2,"arriba":3,"abajo":"4"})",
                           R"({"izquierda":1,"derecha":2,"arriba":3,"abajo":9999999999})"}) {
    EXPECT_FALSE(decodificarJSON<RecorteElemento>(nlohmann::json::parse(malo))) << malo;
  }
}

// A filter given as a function, logging its calls.
class FiltroFuncion : public FiltroVideoComposicion {
 public:
  // The log is borrowed, so it must outlive the filter; null turns logging off.
  FiltroFuncion(std::string nombreLog, std::vector<std::string>* log, std::function<Imagen(const Imagen&)> f)
      : nombreLog_(std::move(nombreLog)), log_(log), f_(std::move(f)) {}
  Imagen aplicar(const Imagen& entrada, ContextoRenderComposicion&) override {
    // Logging the width on entry shows both the order of the filters and what the previous step
    // handed over.
    if (log_) log_->push_back(nombreLog_ + ":" + std::to_string(static_cast<int>(entrada.extension().ancho())));
    return f_(entrada);
  }

 private:
  std::string nombreLog_;
  std::vector<std::string>* log_;
  std::function<Imagen(const Imagen&)> f_;
};

TEST(ElementoEscena, FiltrosDeLaFuenteLuegoDelElementoYRecorteDespues) {
  std::vector<std::string> log;
  auto fuente = std::make_shared<FuenteColorPrueba>(ColorRGBA{1, 0, 0, 1}, Tamano{30, 20}, true);
  ElementoEscena e(fuente, "e");
  ContextoRenderComposicion c(nullptr, 0, {64, 36}, 30);
  // The source's filter widens the picture by a green strip of 20 on the right.
  auto ensanchar = std::make_shared<FiltroFuncion>("fuente", &log, [](const Imagen& i) {
    return i.sobre(Imagen::color({0, 1, 0, 1}).recortada(Rect(0, 0, i.extension().ancho() + 20, i.extension().alto())));
  });
  // If this filter ran, its empty picture would stop the chain and the item would have no image at
  // all, so a result proves it was skipped.
  auto inactivo = std::make_shared<FiltroFuncion>("inactivo", &log, [](const Imagen&) { return Imagen(); });
  inactivo->activo = false;
  auto propio = std::make_shared<FiltroFuncion>("elemento", &log, [](const Imagen& i) { return i; });
  // The registry is shared and keyed by the source, so this filter applies until the empty list
  // replaces it further down.
  RegistroFiltrosFuente::compartido().establecer({ensanchar}, fuente);
  e.filtros = {inactivo, propio};
  e.recorte = {5, 20, 0, 0};

  const auto imagen = e.imagenProcesada(c);
  ASSERT_TRUE(imagen);
  // The infinite colour was cut to its native 30 before the filters; the
  // crop came after them, so it removed the strip.
  EXPECT_EQ(log, (std::vector<std::string>{"fuente:30", "elemento:50"}));
  EXPECT_EQ(imagen->extension(), Rect(0, 0, 25, 20));
  // Column 24 is the last one kept. Red there, in BGRA order, means that the crop of 20 took
  // exactly the green strip and none of the source.
  EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(*imagen, 25, 20), 24, 10), (Bgra8{0, 0, 255, 255}));

  // A filter with an unbounded result makes the item draw nothing.
  e.filtros = {std::make_shared<FiltroFuncion>("infinito", nullptr, [](const Imagen&) { return Imagen::color({}); })};
  EXPECT_FALSE(e.imagenProcesada(c));
  const Imagen fondo = imagenColorComposicion({0, 0, 1, 1}, Rect(0, 0, 64, 36));
  EXPECT_TRUE(e.dibujar(fondo, c).mismaQue(fondo));

  // A crop that leaves nothing hides the item too.
  e.filtros.clear();
  RegistroFiltrosFuente::compartido().establecer({}, fuente);
  e.recorte = {60, 60, 0, 0};
  EXPECT_FALSE(e.imagenProcesada(c));
}

TEST(ElementoEscena, SinImagenNoDibujaNada) {
  auto fuente = std::make_shared<pruebas::FuenteRegistroPrueba>(Tamano{10, 10});
  ElementoEscena e(fuente, "e");
  ContextoRenderComposicion c(nullptr, 0, {64, 36}, 30);
  const Imagen fondo = imagenColorComposicion({0, 0, 1, 1}, Rect(0, 0, 64, 36));
  EXPECT_TRUE(e.dibujar(fondo, c).mismaQue(fondo));
  // An empty picture must be treated like no picture at all.
  fuente->establecerImagen(Imagen());
  EXPECT_TRUE(e.dibujar(fondo, c).mismaQue(fondo));
  // One request per draw: the item asks its source again each time, even after getting nothing.
  EXPECT_EQ(fuente->imagenesPedidas(), 2);
}

// A decoded video frame fitted to a canvas as a media source is, either
// size or smaller, is composited in fixed point whole: no layer of it is left
// to the float nodes, which cost the show a sixth of its CPU when it was.
TEST(ElementoEscena, UnCuadroNV12AjustadoAlLienzoNoQuedaParaLaRutaFlotante) {
  auto cuadro = plataforma::BufferPixeles::crear(64, 36, plataforma::FormatoPixel::nv12);
  std::memset(cuadro->datos(), 128, cuadro->bytes());
  auto fuente = std::make_shared<pruebas::FuenteRegistroPrueba>(Tamano{64, 36}, false, Imagen::desdeBuffer(cuadro, true));
  // The canvases cover an exact match, two reductions and an enlargement. The reductions give
  // fractional heights: 36x64 scales by 0.5625 to 20.25 rows, and 50x30 by 0.78125 to 28.125, so
  // edges that fall between pixels are covered too.
  for (const Tamano lienzo : {Tamano{64, 36}, Tamano{36, 64}, Tamano{50, 30}, Tamano{96, 54}}) {
    SCOPED_TRACE(testing::Message() << lienzo.ancho << "x" << lienzo.alto);
    ElementoEscena e(fuente, "e");
    e.ajustarALienzo(lienzo, TipoAjusteCaja::escalarDentro);
    ContextoRenderComposicion c(nullptr, 0, lienzo, 30);
    const int w = static_cast<int>(lienzo.ancho), h = static_cast<int>(lienzo.alto);
    const Imagen imagen = e.dibujar(imagenColorComposicion({0, 0, 0, 1}, Rect(0, 0, w, h)), c);
    EXPECT_EQ(plataforma::capasPorFlotantes(imagen, w, h), 0);
  }
}

// Counts how often the item starts it.
class TransicionContada : public TransicionDeTipo<TransicionContada> {
 public:
  static constexpr std::string_view kTipoID = "contada";
  static constexpr std::string_view kNombreTipo = "Contada";
  void comenzar(double) override { ++comienzos; }
  // The blend is a real fade, so the tests can predict the pixel level from the elapsed time.
  Imagen mezclar(const Imagen& a, const Imagen& b, double p, ContextoRenderComposicion& c) override {
    return desvanecer.mezclar(a, b, p, c);
  }
  int comienzos = 0;
  TransicionDesvanecer desvanecer;
};

TEST(ElementoEscena, MostrarYOcultarConTransicionDuranteSuDuracion) {
  auto e = elementoDe({64, 36});
  auto mostrar = std::make_shared<TransicionContada>();
  e->transicionMostrar = mostrar;
  e->transicionOcultar = std::make_shared<TransicionContada>();
  const Imagen fondo = imagenColorComposicion({0, 0, 0, 1}, Rect(0, 0, 64, 36));
  // Renders the item over black at time t and returns one pixel's red, index 2 in BGRA. Each call
  // goes through dibujar, which can clear cambioVisible, so the times must be asked in rising
  // order.
  auto rojoEn = [&](double t) {
    ContextoRenderComposicion c(nullptr, t, {64, 36}, 30);
    return pruebas::pixel(*pruebas::renderBGRA(e->dibujar(fondo, c), 64, 36), 30, 20)[2];
  };
  struct Paso {
    double t;
    int rojo;
    bool seDibuja;
  };
  e->establecerVisible(false, 10.0);
  // The hide lasts the default 0.3 seconds: at 10.15 half of it has passed and red is 128, at
  // 10.225 three quarters and red is 64, at 10.3 nothing is left.
  for (const auto& p : std::vector<Paso>{{10.0, 255, true}, {10.15, 128, true}, {10.225, 64, true}, {10.3, 0, false}}) {
    SCOPED_TRACE(p.t);
    EXPECT_EQ(e->seDibuja(p.t), p.seDibuja);
    EXPECT_NEAR(rojoEn(p.t), p.rojo, 1);
  }
  EXPECT_FALSE(e->cambioVisible) << "the first frame after the hide clears it";

  e->establecerVisible(true, 20.0);
  // The repeated call must also leave the start at 20.0: the frame at 20.075 is then a quarter of
  // the way in, which gives the 64 expected below.
  e->establecerVisible(true, 20.1);
  EXPECT_EQ(mostrar->comienzos, 1) << "showing twice starts the show once";
  for (const auto& p : std::vector<Paso>{{20.075, 64, true}, {20.3, 255, true}}) {
    SCOPED_TRACE(p.t);
    EXPECT_NEAR(rojoEn(p.t), p.rojo, 1);
  }

  // Without a transition the change is instant.
  e->transicionOcultar = nullptr;
  // No change record is kept this time, so the very frame of the hide already shows only the
  // background.
  e->establecerVisible(false, 30.0);
  EXPECT_FALSE(e->seDibuja(30.0));
  EXPECT_EQ(rojoEn(30.0), 0);
}

}  // namespace
}  // namespace travia
