/*
 * Checks the transitions by comparing rendered pixels with values worked out independently, and
 * checks the type table, the settings readers and the colour key conversion. Two ramp pictures
 * encode their own coordinates in their colours, so a shifted or mixed result can be predicted at
 * a given pixel. The pixel tests build a list of cases, each with a function giving the expected
 * value, and run them through one comparison helper. A small filter that counts its rebuilds
 * stands in for a real one in the last test.
 */
#include "compositor/transitions/CatalogoTransiciones.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "compositor/filters/PropiedadesComunesComposicion.h"
#include "compositor/transitions/TransicionCorte.h"
#include "compositor/transitions/TransicionDeslizar.h"
#include "compositor/transitions/TransicionDesplazar.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "compositor/transitions/TransicionDesvanecerAColor.h"
#include "testing/image/ImagenesPrueba.h"

// The file's own namespace keeps its canvas size and ramps apart from the
// neighbouring tests' when a unity batch compiles them together.
namespace travia::prueba_catalogo_transiciones {
namespace {

using plataforma::Imagen;
using Px = std::array<double, 4>;  // B, G, R, A in bytes

// The size keeps both ramps inside a byte: the largest values are 2 * 99 = 198 and 20 * 9 + 50 =
// 230.
constexpr int W = 100, H = 10;

// Ramps, so where a picture was sampled from shows in its values: a is red
// across and green up; b is blue across and green up from 50.
Px valorA(double u, double v) { return {0, 20 * v, 2 * u, 255}; }
Px valorB(double u, double v) { return {2 * u, 20 * v + 50, 0, 255}; }

Imagen rampa(Px (*f)(double, double)) {
  return Imagen::desdeBuffer(pruebas::bufferBGRA(W, H, [&](int x, int fila) {
    // Buffer rows run downwards while the ramps' y grows upwards, so the row is flipped before the
    // ramp is asked for its value.
    const Px p = f(x, H - 1 - fila);
    return pruebas::Bgra8{static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
                          static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[3])};
  }));
}

// One picture of a stack, shifted by (tx, ty) canvas pixels with y upwards; esA picks which ramp
// it shows.
struct Capa {
  bool esA;
  double tx, ty;
};

// The expected pixel of moved ramps stacked bottom to top (nothing below is
// transparent); none for pixels within a pixel of a moved edge, where
// bilinear sampling blends.
std::optional<Px> apilado(const std::vector<Capa>& capas, int x, int y) {
  // Starts at the top layer and goes down. The ramps are opaque, so the first layer that covers
  // the pixel decides its value.
  for (auto it = capas.rbegin(); it != capas.rend(); ++it) {
    const double u = x - it->tx, v = y - it->ty;
    const bool dentro = u >= 0 && u <= W - 1 && v >= 0 && v <= H - 1;
    // Between inside and outside lies a band one pixel wide. A layer shifted by 0.5 puts x = 0 at
    // u = -0.5, which is in neither range, so no value is predicted there.
    const bool fuera = u <= -1 || u >= W || v <= -1 || v >= H;
    if (dentro) return it->esA ? valorA(u, v) : valorB(u, v);
    if (!fuera) return std::nullopt;
  }
  return Px{0, 0, 0, 0};
}

Px disuelto(const Px& de, const Px& a, double t) {
  Px r;
  for (int i = 0; i < 4; ++i) r[i] = (1 - t) * de[i] + t * a[i];
  return r;
}

// Renders once and compares the four channels of the pixels that have an expected value, allowing
// one byte step for rounding. A failed ASSERT leaves only this helper, so the caller goes on with
// its next progress or case, and SCOPED_TRACE tells them apart.
void compararCon(const Imagen& resultado, const std::function<std::optional<Px>(int, int)>& esperado) {
  const auto buffer = pruebas::renderBGRA(resultado, W, H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const auto e = esperado(x, y);
      if (!e) continue;
      const auto p = pruebas::pixel(*buffer, x, y);
      for (int i = 0; i < 4; ++i) ASSERT_NEAR(p[i], (*e)[i], 1.0) << "x " << x << " y " << y << " canal " << i;
    }
  }
}

const std::vector<double> kProgresos{0, 0.25, 0.5, 0.75, 1};

TEST(Transiciones, DeslizarYDesplazarMuevenLasImagenes) {
  struct Caso {
    const char* nombre;
    bool desplazar;
    DiccionarioAjustes ajustes;
    // Layers at eased progress s, bottom to top.
    std::function<std::vector<Capa>(double)> capas;
  };
  // Offsets follow the upward y axis, so moving up is +H * s. "Right" with a capital is not a
  // known value and must behave like the default, left. When sliding in, b is the top layer and
  // ends at offset 0. When pushing, the two offsets differ by exactly one canvas size, so the
  // pictures stay edge to edge: at s = 0.25 a sits at -25 and b at 75.
  const std::vector<Caso> casos{
      {"deslizar por defecto", false, {}, [](double s) { return std::vector<Capa>{{false, 0, 0}, {true, -W * s, 0}}; }},
      {"deslizar, dirección desconocida", false, {{"direction", ValorAjuste::texto("Right")}},
       [](double s) { return std::vector<Capa>{{false, 0, 0}, {true, -W * s, 0}}; }},
      {"deslizar arriba", false, {{"direction", ValorAjuste::texto("up")}},
       [](double s) { return std::vector<Capa>{{false, 0, 0}, {true, 0, H * s}}; }},
      {"deslizar hacia adentro desde la izquierda", false,
       {{"direction", ValorAjuste::texto("right")}, {"swipe_in", ValorAjuste::booleano(true)}},
       [](double s) { return std::vector<Capa>{{true, 0, 0}, {false, -W * (1 - s), 0}}; }},
      {"desplazar por defecto", true, {}, [](double s) {
         return std::vector<Capa>{{true, -W * s, 0}, {false, W * (1 - s), 0}};
       }},
      {"desplazar abajo", true, {{"direction", ValorAjuste::texto("down")}}, [](double s) {
         return std::vector<Capa>{{true, 0, -H * s}, {false, 0, H * (1 - s)}};
       }},
  };
  const Imagen a = rampa(valorA), b = rampa(valorB);
  ContextoRenderComposicion c(nullptr, 0, {W, H}, 30);
  for (const auto& caso : casos) {
    // The two classes' pointers do not convert to each other, so one branch is made a base pointer
    // to give the conditional a common type.
    std::shared_ptr<TransicionRender> t =
        caso.desplazar ? std::shared_ptr<TransicionRender>(TransicionRender::crear<TransicionDesplazar>(caso.ajustes))
                       : TransicionRender::crear<TransicionDeslizar>(caso.ajustes);
    for (double p : kProgresos) {
      SCOPED_TRACE(std::string(caso.nombre) + " a " + std::to_string(p));
      // The expected layers use eased progress while mezclar() receives the plain p, so the test
      // passes only if the transition applies the same easing itself.
      const auto capas = caso.capas(suavizadoCubicoComposicion(p));
      compararCon(t->mezclar(a, b, p, c), [&](int x, int y) { return apilado(capas, x, y); });
    }
  }
}

TEST(Transiciones, DesvanecerYDesvanecerAColor) {
  const Imagen a = rampa(valorA), b = rampa(valorB);
  const Px negro{0, 0, 0, 255};
  ContextoRenderComposicion c(nullptr, 0, {W, H}, 30);
  struct Caso {
    const char* nombre;
    std::shared_ptr<TransicionRender> t;
    std::function<Px(double p, const Px& pa, const Px& pb)> esperado;
  };
  // Two dissolves joined at sp: a to black before it, black to b after it. With sp = 0.5, q = 0.25
  // is half way to black and q = 0.75 half way out of it. The tests on sp avoid dividing by zero:
  // at 0 the first leg is gone, and at 1 the second shrinks to the single point q = 1, which shows
  // b.
  auto desdeA = [&](double q, double sp, const Px& pa, const Px& pb) {
    if (sp > 0 && q < sp) return disuelto(pa, negro, q / sp);
    return disuelto(negro, pb, sp < 1 ? (q - sp) / (1 - sp) : 1);
  };
  // The setting is a percentage, while the expectations below use the fraction: 100 here
  // corresponds to 1 there.
  auto aColor = [&](double puntoCambio) {
    return TransicionRender::crear<TransicionDesvanecerAColor>({{"switch_point", ValorAjuste::numero(puntoCambio)}});
  };
  // Peaks of -20 and 250 expect the same pictures as 0 and 100, which pins the clamping of stored
  // values outside the slider range.
  const std::vector<Caso> casos{
      {"desvanecer", TransicionRender::crear<TransicionDesvanecer>(),
       [](double p, const Px& pa, const Px& pb) { return disuelto(pa, pb, std::min(p, 1.0)); }},
      {"a color, por defecto", TransicionRender::crear<TransicionDesvanecerAColor>(),
       [&](double p, const Px& pa, const Px& pb) { return desdeA(std::min(p, 1.0), 0.5, pa, pb); }},
      {"a color, pico 0", aColor(0), [&](double p, const Px& pa, const Px& pb) { return desdeA(std::min(p, 1.0), 0, pa, pb); }},
      {"a color, pico −20", aColor(-20),
       [&](double p, const Px& pa, const Px& pb) { return desdeA(std::min(p, 1.0), 0, pa, pb); }},
      {"a color, pico 100", aColor(100),
       [&](double p, const Px& pa, const Px& pb) { return desdeA(std::min(p, 1.0), 1, pa, pb); }},
      {"a color, pico 250", aColor(250),
       [&](double p, const Px& pa, const Px& pb) { return desdeA(std::min(p, 1.0), 1, pa, pb); }},
  };
  for (const auto& caso : casos) {
    // Progress 1.5 lies past the end and must still show the finished picture, hence the min with
    // 1 in the expectations.
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0, 1.5}) {
      SCOPED_TRACE(std::string(caso.nombre) + " a " + std::to_string(p));
      compararCon(caso.t->mezclar(a, b, p, c), [&](int x, int y) -> std::optional<Px> {
        return caso.esperado(p, valorA(x, y), valorB(x, y));
      });
    }
  }
  // The default peak is pure colour half way: black, whatever a and b are.
  EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(casos[1].t->mezclar(a, b, 0.5, c), W, H), 40, 5),
            (pruebas::Bgra8{0, 0, 0, 255}));
  // puntoCambio() reports the peak as a fraction: the default 50 % reads as 0.5, and out-of-range
  // settings are held to 0 and 1.
  EXPECT_DOUBLE_EQ(casos[1].t->puntoCambio(), 0.5);
  EXPECT_DOUBLE_EQ(aColor(250)->puntoCambio(), 1);
  EXPECT_DOUBLE_EQ(aColor(-20)->puntoCambio(), 0);
}

TEST(CatalogoTransiciones, TiposCreacionYLectores) {
  std::vector<std::string_view> ids;
  for (const auto& t : CatalogoTransiciones::tipos()) ids.push_back(t.tipoID);
  // The whole vector is compared, so reordering the table fails here just as adding or dropping a
  // type does.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"cut_transition", "fade_transition", "swipe_transition",
                                                "slide_transition", "fade_to_color_transition", "wipe_transition",
                                                "stinger_transition"}));
  EXPECT_EQ(CatalogoTransiciones::duracionPorDefecto, 0.3);

  auto f1 = CatalogoTransiciones::crear("fade_transition");
  auto f2 = CatalogoTransiciones::crear("fade_transition");
  ASSERT_TRUE(f1 && f2);
  EXPECT_TRUE(std::dynamic_pointer_cast<TransicionDesvanecer>(f1));
  // Two creations of the same type must be separate objects with their own ids, not one shared
  // instance.
  EXPECT_NE(f1->id(), f2->id());
  EXPECT_EQ(f1->nombre, "Desvanecer");
  EXPECT_EQ(CatalogoTransiciones::crear("Fade_transition"), nullptr);
  EXPECT_EQ(CatalogoTransiciones::crear(""), nullptr);

  auto corte = CatalogoTransiciones::crear("cut_transition");
  // The cut is instantaneous and switches at 0, whereas the fade takes time, switches half way and
  // has no duration of its own.
  EXPECT_TRUE(corte->esInstantanea());
  EXPECT_EQ(corte->puntoCambio(), 0);
  EXPECT_FALSE(f1->esInstantanea());
  EXPECT_EQ(f1->puntoCambio(), 0.5);
  EXPECT_EQ(f1->duracionPropia(), std::nullopt);

  // Given settings go over the defaults; the others stay.
  auto d = TransicionRender::crear<TransicionDeslizar>({{"direction", ValorAjuste::texto("up")},
                                                        {"desconocida", ValorAjuste::numero(1)}});
  EXPECT_EQ(d->texto("direction"), "up");
  EXPECT_FALSE(d->booleano("swipe_in"));
  EXPECT_TRUE(d->ajustes().contains("swipe_in"));
  EXPECT_TRUE(d->ajustes().contains("desconocida"));

  // Readers never convert kinds and fall back to the default, then to zero.
  auto color = TransicionRender::crear<TransicionDesvanecerAColor>(
      {{"switch_point", ValorAjuste::texto("20")}, {"color", ValorAjuste::numero(5)}});
  EXPECT_EQ(color->num("switch_point"), 50);
  EXPECT_EQ(color->color("color"), 0xFF000000u);
  EXPECT_EQ(color->num("nada"), 0);
  EXPECT_FALSE(color->booleano("nada"));
  EXPECT_EQ(color->texto("nada"), "");
  EXPECT_EQ(color->color("nada"), 0u);

  // The options come from the shared direction table, so index 3 is "down". Its label is the
  // qualified movement key, not the plain word used for an edge.
  const auto filas = TransicionDeslizar::propiedadesTipo();
  ASSERT_EQ(filas.size(), 2u);
  const auto* lista = filas[0].control.como<ControlAjusteCaptura::Lista>();
  ASSERT_TRUE(lista);
  ASSERT_EQ(lista->opciones.size(), 4u);
  EXPECT_EQ(lista->opciones[3].valor, ValorAjuste::texto("down"));
  EXPECT_EQ(lista->opciones[3].etiqueta, "direccion::Abajo");
  // The row is copied because the vector it comes from is a temporary that dies at the end of this
  // statement; the pointer taken next must point into something that lives on.
  const auto pico = TransicionDesvanecerAColor::propiedadesTipo().at(1);
  const auto* numero = pico.control.como<ControlAjusteCaptura::Numero>();
  ASSERT_TRUE(numero);
  EXPECT_EQ(numero->maximo, 100);
  EXPECT_EQ(numero->unidad, "%");
  EXPECT_TRUE(numero->deslizador);

  // The base gives the incoming picture.
  TransicionRender base;
  ContextoRenderComposicion c(nullptr, 0, {W, H}, 30);
  const Imagen b = rampa(valorB);
  // mismaQue() is asked about b itself, so the base class is expected to pass the incoming picture
  // through instead of rendering a copy.
  EXPECT_TRUE(base.mezclar(rampa(valorA), b, 0.3, c).mismaQue(b));
}

// Counts its rebuilds.
class FiltroContado : public FiltroDeTipo<FiltroContado> {
 public:
  static constexpr std::string_view kTipoID = "contado";
  static constexpr std::string_view kNombreTipo = "Contado";
  static DiccionarioAjustes ajustesPorDefectoTipo() {
    return {{"contrast", ValorAjuste::numero(0)}, {"gamma", ValorAjuste::numero(0)}};
  }
  // Only counts, so the test can see how often a change of settings asks for a rebuild.
  void actualizar() override { ++actualizaciones; }
  int actualizaciones = 0;
};

TEST(FiltroVideoComposicion, AjustesYVectorDeColorDeClave) {
  auto f = FiltroVideoComposicion::crear<FiltroContado>();
  EXPECT_EQ(f->nombre, "Contado");
  EXPECT_TRUE(f->activo);
  // Creation already triggers one rebuild, so the count starts at 1 and the assignment below
  // brings it to 2.
  EXPECT_EQ(f->actualizaciones, 1);
  f->establecerAjustes(f->ajustes());
  EXPECT_EQ(f->actualizaciones, 2) << "assigning equal settings still rebuilds";

  struct Caso {
    double contraste, gamma;
    std::array<double, 3> vector;
  };
  // Brightness is neither set here nor among this filter's defaults, so it reads as 0. The chosen
  // inputs give results that are exact in binary (0.5, 1, 2, 4), which lets the arrays be compared
  // without a tolerance.
  for (const auto& c : std::vector<Caso>{{-1, -1, {0.5, 0, 2}}, {3, 1, {4, 0, 0.5}}, {0, 0, {1, 0, 1}}}) {
    f->establecerAjustes({{"contrast", ValorAjuste::numero(c.contraste)}, {"gamma", ValorAjuste::numero(c.gamma)}});
    EXPECT_EQ(ajusteColorClaveComposicion(*f), c.vector) << c.contraste;
  }
  EXPECT_EQ(PropiedadesComunesComposicion::ajusteColorClave().size(), 4u);
  EXPECT_EQ(PropiedadesComunesComposicion::extensionesImagen().back(), "tiff");
}

}  // namespace
}  // namespace travia::prueba_catalogo_transiciones
