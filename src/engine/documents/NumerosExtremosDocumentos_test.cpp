// The numbers a hand-edited or damaged document can hold, read by the real engine and drawn on its canvases:
// an item's placement, every video filter's settings, the transition's length, the canvas formats and the
// encoder's rates. Run under the sanitizers (scripts/comprobar engine), where a float turned into an integer it
// cannot hold or an int sum that overflows stops the run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compositor/LienzoRender.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/MotorTravia.h"
#include "foundation/Reloj.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/SesionCodificacion.h"
#include "sources/CatalogoFuentes.h"
#include "testing/engine/EntornoMotor.h"
#include "testing/image/ImagenesPrueba.h"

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
// picture or an encoder. The transition's length and the items' placement are read as stored; the canvas
// formats and the encoder's rates are corrected with the document's warning.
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

    // The encoder's rates are held at the most the settings offer; one of nothing or less is the default.
    const Perfil& leido = motor->perfil();
    EXPECT_EQ(leido.salida.intervaloClaveSegundos, v > 0 ? 10.0 : 2.0);
    if (cabe) {
      EXPECT_EQ(static_cast<double>(leido.general.duracionTransicionMs), v);
      EXPECT_EQ(leido.salida.bitrateVideoKbps, v > 0 ? 51000 : 6000);
      EXPECT_EQ(leido.salida.bitrateAudioKbps, v > 0 ? 320 : 160);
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

    // What a plain build sees of a placement no conversion held: a red item placed at `v` in the program scene
    // shows at the origin for -0 and nowhere for the others, which lie far off the picture.
    {
      EntornoMotor fuera;
      Coleccion sola;
      DefinicionFuente roja{.tipo = "color_prueba", .nombre = "Roja"};
      DefinicionEscena escenaFuera{.nombre = "Fuera", .lienzo = Orientacion::horizontal};
      escenaFuera.elementos.push_back({.fuente = roja.id, .posicion = {v, v}});
      sola.fuentes.push_back(roja);
      sola.escenas.push_back(escenaFuera);
      sola.escenaActual[std::string(textoDe(Orientacion::horizontal))] = escenaFuera.id;
      fuera.escribirColeccion(sola);
      auto motorFuera = fuera.arrancar();
      ASSERT_TRUE(fuera.creadaDe("color_prueba"));
      fuera.creadaDe("color_prueba")
          ->establecerImagen(plataforma::Imagen::color({1, 0, 0, 1}).recortada(plataforma::Rect(0, 0, 32, 18)));
      const auto cuadro =
          motorFuera->compositor().horizontal->renderizar(Reloj::ahora() + 0.1, FormatoPixelComposicion::bgra, false);
      ASSERT_NE(cuadro, nullptr);
      const pruebas::Bgra8 rojo{0, 0, 255, 255};
      int rojos = 0;
      for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) rojos += pruebas::pixel(*cuadro, x, y) == rojo ? 1 : 0;
      EXPECT_EQ(rojos, v == 0 ? 32 * 18 : 0);
    }

    (void)motor->ajustesParaServicio(Orientacion::horizontal);
    auto codificador = CodificadorVideoH264::crear(
        SesionCodificacion::ajustesVideo(motor->formato(Orientacion::horizontal), leido.salida));
    ASSERT_TRUE(codificador) << codificador.error().descripcion();
    (*codificador)->terminar();
  }
}

// A number a document carries beyond what its setting offers: the document it sits in, how it is written there,
// and what the real reader (a source of the catalogue, or the profile) is to hold it at.
struct NumeroDeDocumento {
  const char* nombre;
  std::function<void(nlohmann::json& perfil, DefinicionFuente& texto, DefinicionFuente& navegador)> escribir;
  std::function<void(MotorTravia&, FuenteMedios& texto, FuenteMedios& navegador)> comprobar;
};

// Catches a number read from escenas.json or perfil.json that no form offers reaching its reader as stored: a
// text outline of 1e300 px drew 16384-pixel pictures and reached an undefined conversion, a browser width of
// "nan" slipped past std::max into another, and a bitrate of 1e18 kbps had every server refuse the frames.
// Each goes through the real source or the real profile reader; numbers inside the range stay as stored.
TEST(NumerosExtremosDocumentos, LoQueLosAjustesNoOfrecenSeAcotaAlLeerse) {
  const auto numero = [](const FuenteMedios& f, const char* clave) {
    return numeroCaptura(f.ajustes(), clave, std::numeric_limits<double>::quiet_NaN());
  };
  const auto contorno = [](double v) {
    return [v](nlohmann::json&, DefinicionFuente& t, DefinicionFuente&) {
      t.ajustes["contorno"] = ValorAjuste::booleano(true);
      t.ajustes["tamano_contorno"] = ValorAjuste::numero(v);
    };
  };
  const auto dibujoConContorno = [&](double esperado) {
    return [=](MotorTravia& m, FuenteMedios& t, FuenteMedios&) {
      EXPECT_EQ(numero(t, "tamano_contorno"), esperado);
      // "Hola" at 96 pt with its outline on each side, nowhere near the 16384 px the unheld outline drew.
      const Tamano tamano = t.tamanoNativo();
      EXPECT_GT(tamano.ancho, 2 * esperado);
      EXPECT_LT(tamano.ancho, 2 * esperado + 1000);
      EXPECT_LT(tamano.alto, 2 * esperado + 400);
      EXPECT_EQ(m.aviso().value_or("").find("Se corrigieron"), std::string::npos) << *m.aviso();
    };
  };
  const auto enNavegador = [](const char* clave, ValorAjuste valor) {
    return [=](nlohmann::json&, DefinicionFuente&, DefinicionFuente& n) { n.ajustes[clave] = valor; };
  };
  const auto tamanoNavegador = [](Tamano esperado) {
    return [=](MotorTravia&, FuenteMedios&, FuenteMedios& n) { EXPECT_EQ(n.tamanoNativo(), esperado); };
  };
  const auto salida = [](const char* campo, nlohmann::json valor) {
    return [campo, valor](nlohmann::json& p, DefinicionFuente&, DefinicionFuente&) { p["salida"][campo] = valor; };
  };
  const auto salidaCorregida = [](std::function<void(const AjustesSalida&)> comprobar, std::string cambio) {
    return [=](MotorTravia& m, FuenteMedios&, FuenteMedios&) {
      comprobar(m.perfil().salida);
      if (cambio.empty()) {
        EXPECT_EQ(m.aviso().value_or("").find("Se corrigieron"), std::string::npos) << *m.aviso();
        return;
      }
      ASSERT_TRUE(m.aviso());
      EXPECT_NE(m.aviso()->find("Se corrigieron en «perfil.json» valores que Ajustes > Salida no ofrece: "),
                std::string::npos)
          << *m.aviso();
      EXPECT_NE(m.aviso()->find(cambio), std::string::npos) << *m.aviso();
    };
  };
  const NumeroDeDocumento casos[] = {
      {"contorno de texto 1e300", contorno(1e300), dibujoConContorno(50)},
      {"contorno de texto 4, como se guardó", contorno(4), dibujoConContorno(4)},
      {"ancho de navegador \"nan\"", enNavegador("ancho", ValorAjuste::texto("nan")), tamanoNavegador({800, 240})},
      {"alto de navegador 1e300", enNavegador("alto", ValorAjuste::numero(1e300)), tamanoNavegador({320, 8192})},
      {"tasa de bits de video 1e18", salida("bitrateVideoKbps", 1000000000000000000),
       salidaCorregida([](const AjustesSalida& s) { EXPECT_EQ(s.bitrateVideoKbps, 51000); },
                       "salida.bitrateVideoKbps 1000000000000000000 → 51000")},
      {"tasa de bits de video 0", salida("bitrateVideoKbps", 0),
       salidaCorregida([](const AjustesSalida& s) { EXPECT_EQ(s.bitrateVideoKbps, 6000); },
                       "salida.bitrateVideoKbps 0 → 6000")},
      {"tasa de bits de video 8000, como se guardó", salida("bitrateVideoKbps", 8000),
       salidaCorregida([](const AjustesSalida& s) { EXPECT_EQ(s.bitrateVideoKbps, 8000); }, "")},
      {"tasa de bits de audio 100000", salida("bitrateAudioKbps", 100000),
       salidaCorregida([](const AjustesSalida& s) { EXPECT_EQ(s.bitrateAudioKbps, 320); },
                       "salida.bitrateAudioKbps 100000 → 320")},
      {"intervalo de fotogramas clave 1e300", salida("intervaloClaveSegundos", 1e300),
       salidaCorregida([](const AjustesSalida& s) { EXPECT_EQ(s.intervaloClaveSegundos, 10); },
                       "salida.intervaloClaveSegundos 1e+300 → 10")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EntornoMotor e;
    Coleccion coleccion = EntornoMotor::coleccionBasica();
    DefinicionFuente texto{.tipo = "texto", .nombre = "Texto"};
    texto.ajustes["texto"] = ValorAjuste::texto("Hola");
    DefinicionFuente navegador{.tipo = "navegador", .nombre = "Navegador"};
    navegador.ajustes["ancho"] = ValorAjuste::numero(320);
    navegador.ajustes["alto"] = ValorAjuste::numero(240);
    nlohmann::json perfil = EntornoMotor::perfilPequeno();
    c.escribir(perfil, texto, navegador);
    coleccion.fuentes.push_back(texto);
    coleccion.fuentes.push_back(navegador);
    for (const auto* f : {&texto, &navegador}) coleccion.escenas.front().elementos.push_back({.fuente = f->id});
    e.escribirColeccion(coleccion);
    std::ofstream(e.archivoPerfil()) << perfil.dump();
    DependenciasMotor reales;
    reales.fabrica = [](std::string_view tipo, const DiccionarioAjustes& ajustes) {
      return CatalogoFuentes::crearFuente(tipo, ajustes);
    };
    auto motor = e.arrancar(std::move(reales));
    const auto vivaTexto = motor->fuenteViva(texto.id), vivaNavegador = motor->fuenteViva(navegador.id);
    ASSERT_TRUE(vivaTexto && vivaNavegador);
    c.comprobar(*motor, *vivaTexto, *vivaNavegador);
  }
}

}  // namespace
}  // namespace travia
