// The numbers a saved show can hold, driven through the real canvas: every
// video filter and transition setting, an item's placement and a transition's
// length at the extremes a document or a field reaches. Run under the
// sanitizers (scripts/comprobar compositor), where a float turned into an
// integer it cannot hold stops the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/ElementoEscena.h"
#include "compositor/EscenaRender.h"
#include "compositor/LienzoRender.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kAncho = 64, kAlto = 36;

struct Extremo {
  const char* nombre;
  double valor;
};
// What JSON holds (±1e300, ±1e18, −0) and what only a field or a bug could hand over (NaN, ±∞).
const Extremo kExtremos[] = {{"1e300", 1e300}, {"-1e300", -1e300}, {"1e18", 1e18}, {"-1e18", -1e18},
                             {"-0", -0.0},     {"NaN", kNaN},      {"inf", kInf},  {"-inf", -kInf}};

// A 64×36 canvas whose program scene shows one red 64×36 item.
struct Lienzo {
  std::shared_ptr<LienzoRender> lienzo =
      std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{kAncho, kAlto, 30});
  std::shared_ptr<EscenaRender> escena = std::make_shared<EscenaRender>("Escena", Tamano{kAncho, kAlto});
  std::shared_ptr<ElementoEscena> elemento = escena->agregar(
      std::make_shared<pruebas::FuenteColorPrueba>(plataforma::ColorRGBA{1, 0, 0, 1}, Tamano{kAncho, kAlto}));
  Lienzo() { lienzo->cambiarEscena(escena, nullptr, std::nullopt, 0.0); }
  pruebas::Bgra8 centro(double t) {
    auto b = pruebas::renderBGRA(lienzo->imagenPrograma(t), kAncho, kAlto);
    return pruebas::pixel(*b, kAncho / 2, kAlto / 2);
  }
  std::vector<std::uint8_t> bytes(double t) {
    return pruebas::bytesVisibles(*pruebas::renderBGRA(lienzo->imagenPrograma(t), kAncho, kAlto));
  }
};

// The settings as the type's form could have given them, worked out from its rows alone: a number beyond a
// number row's range at that row's nearer end, NaN as the type's default.
template <class Tipo>
DiccionarioAjustes comoLosOfreceSuFormulario(const Tipo& tipo, DiccionarioAjustes ajustes) {
  const DiccionarioAjustes defectos = tipo.ajustesPorDefecto();
  for (const auto& fila : tipo.propiedades()) {
    const auto* numero = fila.control.template como<ControlAjusteCaptura::Numero>();
    const auto it = ajustes.find(fila.clave);
    if (numero == nullptr || it == ajustes.end() || !it->second.numero()) continue;
    const double v = *it->second.numero();
    it->second =
        std::isnan(v) ? defectos.at(fila.clave) : ValorAjuste::numero(std::clamp(v, numero->minimo, numero->maximo));
  }
  return ajustes;
}

// Hands each type of a catalogue over with its settings: every numeric one at every extreme, the rest as the
// type's defaults, its switches once as they come and once all on (some numbers count only behind a switch).
template <class Tipo, class Prueba>
void conCadaExtremo(const std::vector<Tipo>& tipos, Prueba prueba) {
  for (const auto& tipo : tipos) {
    for (const bool encendidos : {false, true}) {
      DiccionarioAjustes base = tipo.ajustesPorDefecto();
      for (auto& [clave, valor] : base) {
        if (encendidos && valor.booleano()) valor = ValorAjuste::booleano(true);
      }
      for (const auto& [clave, defecto] : base) {
        if (!defecto.numero()) continue;
        for (const auto& e : kExtremos) {
          SCOPED_TRACE(std::string(tipo.tipoID) + "." + clave + " = " + e.nombre +
                       (encendidos ? ", todo encendido" : ""));
          prueba(tipo, superponerAjustes(base, {{clave, ValorAjuste::numero(e.valor)}}));
        }
      }
    }
  }
}

// Catches a filter setting that reaches an integer conversion, an allocation or a loop without a bound: each
// numeric setting of each filter at each extreme, with its switches as they come and all on, drawn over several
// frames (the delay queues them). Each picture must be the one the nearest setting the filter's form offers
// draws, so a number that slips past the hold shows in a plain build too, not only under the sanitizers.
TEST(NumerosExtremos, CadaAjusteDeCadaFiltroDeVideo) {
  conCadaExtremo(CatalogoFiltrosVideo::tipos(), [](const TipoFiltroVideo& tipo, const DiccionarioAjustes& ajustes) {
    Lienzo l, referencia;
    auto filtro = tipo.crear();
    filtro->establecerAjustes(ajustes);
    l.elemento->filtros = {filtro};
    auto ofrecido = tipo.crear();
    ofrecido->establecerAjustes(comoLosOfreceSuFormulario(tipo, ajustes));
    referencia.elemento->filtros = {ofrecido};
    for (const double t : {1.0, 1.1, 1.2, 30.0}) {
      EXPECT_EQ(l.bytes(t), referencia.bytes(t)) << "t = " << t;
    }
  });
}

// Catches an item's placement read from a document that overflows on its way to the picture: two crop sides
// whose int sum overflows wrapped to a small negative crop, so an item cropped away kept a box the size of its
// whole source (its outline and hit area).
TEST(NumerosExtremos, ColocacionDeUnElemento) {
  using Cambio = std::function<void(ElementoEscena&, double)>;
  const std::vector<std::pair<const char*, Cambio>> campos{
      {"posicion.x", [](ElementoEscena& x, double v) { x.posicion.x = v; }},
      {"posicion.y", [](ElementoEscena& x, double v) { x.posicion.y = v; }},
      {"escala.ancho", [](ElementoEscena& x, double v) { x.escala.ancho = v; }},
      {"escala.alto", [](ElementoEscena& x, double v) { x.escala.alto = v; }},
      {"escala",
       [](ElementoEscena& x, double v) {
         x.escala = {v, v};
       }},
      {"rotacion", [](ElementoEscena& x, double v) { x.rotacion = v; }},
      {"tamanoCaja (estirar)",
       [](ElementoEscena& x, double v) {
         x.tipoCaja = TipoAjusteCaja::estirar;
         x.tamanoCaja = {v, v};
       }},
      {"tamanoCaja.ancho (dentro, recortado a la caja)",
       [](ElementoEscena& x, double v) {
         x.tipoCaja = TipoAjusteCaja::escalarDentro;
         x.recortarALaCaja = true;
         x.tamanoCaja = {v, kAlto};
       }},
      {"tamanoCaja.alto (cubrir)",
       [](ElementoEscena& x, double v) {
         x.tipoCaja = TipoAjusteCaja::escalarCubrir;
         x.tamanoCaja = {kAncho, v};
       }},
      {"duracionOcultar",
       [](ElementoEscena& x, double v) {
         x.transicionOcultar = TransicionRender::crear<TransicionDesvanecer>();
         x.duracionOcultar = v;
         x.establecerVisible(false, 1.0);
       }},
      {"duracionMostrar",
       [](ElementoEscena& x, double v) {
         x.transicionMostrar = TransicionRender::crear<TransicionDesvanecer>();
         x.duracionMostrar = v;
         x.visible = false;
         x.establecerVisible(true, 1.0);
       }},
  };
  // What a plain build sees of a number no conversion held: an item placed at any of these but -0 lies off the
  // picture, and one whose number is NaN, or that has no size, leaves the picture as it was without it. A
  // transition's length that is not a positive number is a cut; a longer one has barely begun. Huge scales and
  // turns draw what their geometry gives and are not judged.
  const pruebas::Bgra8 rojo{0, 0, 255, 255};
  const auto vacio = [] {
    Lienzo l;
    l.elemento->visible = false;
    return l.bytes(1.0);
  }();
  const auto seVeEnElCentro = [](std::string_view campo, double v) -> std::optional<bool> {
    if (campo.starts_with("posicion")) return v == 0;
    if (campo == "duracionMostrar") return !(v > 0);
    if (campo == "duracionOcultar") return v > 0;
    if (campo == "rotacion") {
      if (v == 0) return true;
      if (!std::isfinite(v)) return false;
      return std::nullopt;
    }
    // Covering a box 64 wide and 0 high takes the item's own size.
    if (campo == "tamanoCaja.alto (cubrir)" && v == 0) return true;
    if (std::isnan(v) || v == 0) return false;
    return std::nullopt;
  };
  for (const auto& [campo, cambiar] : campos) {
    for (const auto& e : kExtremos) {
      SCOPED_TRACE(std::string(campo) + " = " + e.nombre);
      Lienzo l;
      cambiar(*l.elemento, e.valor);
      const std::optional<bool> seVe = seVeEnElCentro(campo, e.valor);
      for (const double t : {1.0, 1.2, 1e9}) {
        const pruebas::Bgra8 centro = l.centro(t);
        if (!seVe) continue;
        EXPECT_EQ(centro == rojo, *seVe) << "t = " << t;
        if (!*seVe) {
          EXPECT_EQ(l.bytes(t), vacio) << "t = " << t << ": nothing of the item is drawn";
        }
      }
    }
  }

  constexpr int kMayor = std::numeric_limits<int>::max(), kMenor = std::numeric_limits<int>::min();
  struct Recorte {
    RecorteElemento recorte;
    bool seVe;
  };
  for (const Recorte& r : {Recorte{{kMayor, kMayor, 0, 0}, false}, Recorte{{0, 0, kMayor, kMayor}, false},
                           Recorte{{kMayor, kMayor, kMayor, kMayor}, false}, Recorte{{kMenor, kMenor, 0, 0}, true},
                           Recorte{{kMenor, 0, 0, kMenor}, true}, Recorte{{10, 10, 5, 5}, true}}) {
    SCOPED_TRACE(::testing::Message() << "recorte " << r.recorte.izquierda << " " << r.recorte.derecha << " "
                                      << r.recorte.arriba << " " << r.recorte.abajo);
    Lienzo l;
    l.elemento->recorte = r.recorte;
    EXPECT_EQ(l.centro(1.0) == rojo, r.seVe);
    EXPECT_EQ(l.elemento->tamanoRecortado().ancho > 0 && l.elemento->tamanoRecortado().alto > 0, r.seVe);
  }
}

// Catches a transition's length or setting that breaks the change of scene: each numeric setting of each
// transition at each extreme, and each extreme as the length asked for. A length that is not a positive number
// is a cut; any other keeps the progress within 0…1 and ends on the incoming scene.
TEST(NumerosExtremos, TransicionesYSuDuracion) {
  auto escenaDe = [](plataforma::ColorRGBA color) {
    auto escena = std::make_shared<EscenaRender>("Escena", Tamano{kAncho, kAlto});
    escena->agregar(std::make_shared<pruebas::FuenteColorPrueba>(color, Tamano{kAncho, kAlto}));
    return escena;
  };
  const auto rojo = escenaDe({1, 0, 0, 1}), azul = escenaDe({0, 0, 1, 1});
  bool enTransicion = false;
  auto cambiar = [&](const std::shared_ptr<TransicionRender>& t, double duracion) {
    auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{kAncho, kAlto, 30});
    lienzo->cambiarEscena(rojo, nullptr, std::nullopt, 0.0);
    lienzo->cambiarEscena(azul, t, duracion, 10.0);
    enTransicion = lienzo->enTransicion();
    for (const double en : {10.0, 10.5, 1e300}) {
      if (const auto p = lienzo->progresoTransicion(en)) {
        EXPECT_TRUE(*p >= 0 && *p <= 1) << *p;
      }
      (void)pruebas::renderBGRA(lienzo->imagenPrograma(en), kAncho, kAlto);
    }
    return lienzo;
  };
  conCadaExtremo(CatalogoTransiciones::tipos(), [&](const TipoTransicion& tipo, const DiccionarioAjustes& ajustes) {
    auto t = tipo.crear();
    t->establecerAjustes(ajustes);
    (void)t->puntoCambio();
    cambiar(t, 1.0);
  });
  for (const auto& e : kExtremos) {
    SCOPED_TRACE(std::string("duración ") + e.nombre);
    auto lienzo = cambiar(TransicionRender::crear<TransicionDesvanecer>(), e.valor);
    const bool corte = !(e.valor > 0);
    EXPECT_EQ(enTransicion, !corte);
    EXPECT_EQ(lienzo->escenaPrograma(), azul);
  }
}

}  // namespace
}  // namespace travia
