// The numbers a hand-edited or damaged document can hold, read by the real engine and drawn on its canvases:
// an item's placement, every video filter's settings, the transition's length, the canvas formats and the
// encoder's rates. Run under the sanitizers (scripts/comprobar engine), where a float turned into an integer it
// cannot hold or an int sum that overflows stops the run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compositor/LienzoRender.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/MotorTravia.h"
#include "foundation/Reloj.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/SesionCodificacion.h"
#include "testing/engine/EntornoMotor.h"

namespace travia {
namespace {

using pruebas::EntornoMotor;

// A colour source carrying every video filter with each numeric setting at `v`, and two scenes: one whose items
// each hold `v` in one placement field, and a plain one to change to.
Coleccion coleccionCon(double v) {
  Coleccion c = EntornoMotor::coleccionBasica();
  DefinicionFuente extrema{.tipo = "color_prueba", .nombre = "Extrema"};
  for (const auto& tipo : CatalogoFiltrosVideo::tipos()) {
    DefinicionFiltro filtro{.tipo = std::string(tipo.tipoID), .nombre = std::string(tipo.nombreTipo)};
    for (const auto& [clave, defecto] : tipo.ajustesPorDefecto()) {
      if (defecto.numero()) filtro.ajustes[clave] = ValorAjuste::numero(v);
    }
    extrema.filtros.push_back(std::move(filtro));
  }
  c.fuentes.push_back(extrema);
  DefinicionEscena escena{.nombre = "Extremos", .lienzo = Orientacion::horizontal};
  auto elemento = [&](auto cambio) {
    DefinicionElemento e{.fuente = extrema.id};
    cambio(e);
    escena.elementos.push_back(e);
  };
  elemento([](DefinicionElemento&) {});
  elemento([&](DefinicionElemento& e) { e.posicion = {v, v}; });
  elemento([&](DefinicionElemento& e) { e.escala = {v, v}; });
  elemento([&](DefinicionElemento& e) { e.escala = {1, v}; });
  elemento([&](DefinicionElemento& e) { e.rotacion = v; });
  elemento([&](DefinicionElemento& e) { e.recorte = {v, v, v, v}; });
  elemento([&](DefinicionElemento& e) { e.recorte = {v, 0, 0, v}; });
  for (const TipoAjusteCaja caja : {TipoAjusteCaja::estirar, TipoAjusteCaja::escalarDentro,
                                    TipoAjusteCaja::escalarCubrir, TipoAjusteCaja::centrar}) {
    elemento([&](DefinicionElemento& e) {
      e.caja = caja;
      e.tamanoCaja = {v, v};
    });
  }
  c.escenas.push_back(escena);
  return c;
}

// Catches a document number that reaches an undefined conversion or overflow on its way from the file to a
// picture or an encoder. Numbers the settings offer no way to type are still read as stored; the canvas formats
// are corrected with the document's warning, as before.
TEST(NumerosExtremosDocumentos, SeLeenSeDibujanYSeCodifican) {
  for (const double v : {1e300, -1e300, 1e18, -1e18, -0.0}) {
    SCOPED_TRACE(fmt::format("{}", v));
    EntornoMotor e;
    e.escribirColeccion(coleccionCon(v));
    // Whole-number members take the extreme only where a 64-bit integer holds it: beyond, the document would
    // not read at all, which is another matter.
    nlohmann::json perfil = EntornoMotor::perfilPequeno();
    const bool cabe = std::abs(v) < 0x1p63;
    perfil["salida"]["intervaloClaveSegundos"] = v;
    if (cabe) {
      perfil["general"]["duracionTransicionMs"] = v;
      perfil["salida"]["bitrateVideoKbps"] = v;
      perfil["salida"]["bitrateAudioKbps"] = v;
      perfil["video"]["horizontal"]["fps"] = v;
      perfil["video"]["vertical"]["ancho"] = v;
    }
    std::ofstream(e.archivoPerfil()) << perfil.dump();
    auto motor = e.arrancar();

    const Perfil& leido = motor->perfil();
    EXPECT_EQ(leido.salida.intervaloClaveSegundos, v);
    if (cabe) {
      EXPECT_EQ(static_cast<double>(leido.general.duracionTransicionMs), v);
      EXPECT_EQ(static_cast<double>(leido.salida.bitrateVideoKbps), v);
      ASSERT_TRUE(motor->aviso());
      EXPECT_NE(motor->aviso()->find("video.horizontal.fps"), std::string::npos) << *motor->aviso();
    }

    const Coleccion& c = motor->coleccion();
    const auto& lienzo = motor->compositor().horizontal;
    motor->elegirEscena(c.escenas.back().id, Orientacion::horizontal);
    for (const double t : {0.0, 0.2, 1e9}) {
      EXPECT_NE(lienzo->renderizar(Reloj::ahora() + t, FormatoPixelComposicion::bgra, false), nullptr);
    }
    motor->elegirEscena(c.escenas.front().id, Orientacion::horizontal);
    EXPECT_NE(lienzo->renderizar(Reloj::ahora() + 0.1, FormatoPixelComposicion::bgra, false), nullptr);
    if (const auto p = lienzo->progresoTransicion(Reloj::ahora() + 0.1)) {
      EXPECT_TRUE(*p >= 0 && *p <= 1) << *p;
    }

    (void)motor->ajustesParaServicio(Orientacion::horizontal);
    auto codificador = CodificadorVideoH264::crear(
        SesionCodificacion::ajustesVideo(motor->formato(Orientacion::horizontal), leido.salida));
    ASSERT_TRUE(codificador) << codificador.error().descripcion();
    (*codificador)->terminar();
  }
}

}  // namespace
}  // namespace travia
