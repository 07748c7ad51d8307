#include "engine/sessions/PerdidasMotor.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "compositor/LienzoRender.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/BloqueAudio.h"
#include "output/encoding/SesionCodificacion.h"
#include "testing/encoding/LienzoFalso.h"

namespace travia {
namespace {

constexpr int kFps = 30;
constexpr double kPulso = 0.5;  // the engine's beat

// The engine's parts the loss watch reads, a real H.264 encode of a canvas
// among its sessions, and a clock the test moves beat by beat.
struct BancoPerdidas {
  std::shared_ptr<MezcladorAudio> mezclador = MezcladorAudio::crear();
  Compositor compositor{MotorGraficoComposicion::compartido(), {64, 36, kFps}, {36, 64, kFps}};
  TablaSesiones sesiones;
  std::shared_ptr<pruebas::LienzoFalso> lienzo = pruebas::LienzoFalso::crear({64, 36, kFps});
  std::shared_ptr<SesionCodificacion> sesion;
  double ahora = 100;
  // (time, text as written then) of each warning, and of each withdrawal its cause; what each was handed.
  std::vector<std::pair<double, std::string>> avisos;
  std::vector<std::pair<double, std::string>> retirados;
  std::vector<std::string> causas;
  std::vector<Redaccion> redacciones, fines;
  PerdidasMotor perdidas{*mezclador,
                         compositor,
                         sesiones,
                         [this](std::string causa, Redaccion t) {
                           avisos.emplace_back(ahora, t());
                           causas.push_back(std::move(causa));
                           redacciones.push_back(std::move(t));
                         },
                         [this](std::string causa, Redaccion fin) {
                           retirados.emplace_back(ahora, std::move(causa));
                           fines.push_back(std::move(fin));
                         },
                         [this] { return ahora; }};
  int cuadro = 0;
  double ultimoTiempo = 0;

  BancoPerdidas() {
    AjustesCodificadorVideo video;
    video.bitrateKbps = 500;
    auto s = SesionCodificacion::crear(Orientacion::horizontal, lienzo->acceso(), video, 128, {});
    if (!s) throw std::runtime_error(s.error().descripcion());
    sesion = *s;
    sesiones.poner(TablaSesiones::clave(true, Orientacion::horizontal), sesion);
  }
  ~BancoPerdidas() { sesion->terminar(); }

  // Half a second of the canvas's frames, those `perdido` picks handed to the
  // encoder with no time of their own (which it drops), then a beat.
  void pulso(const std::function<bool(int cuadro)>& perdido) {
    for (int i = 0; i < kFps / 2; ++i, ++cuadro) {
      const double tiempo = sesion->origen() + static_cast<double>(cuadro) / kFps;
      lienzo->emitirEn(cuadro, perdido(cuadro) ? ultimoTiempo : tiempo);
      if (!perdido(cuadro)) ultimoTiempo = tiempo;
      sesion->video->vaciar();
    }
    perdidas.vigilar();
    ahora += kPulso;
  }

  // Ten seconds of a channel "Voz" with the offset given, fed 10 ms blocks stamped from 1.1 s on, the mixer
  // (started at 1 s) read after each block up to `lectura` of its number, and a beat every 50 blocks.
  void sonarCanal(double desfaseMs, double (*lectura)(int bloque)) {
    auto canal = mezclador->agregarCanal("c", "Voz", false);
    canal->establecerDesfaseSincronizacionMs(desfaseMs);
    mezclador->reiniciar(1.0);
    int bloque = 0;
    for (int p = 0; p < 20; ++p) {
      for (int k = 0; k < 50; ++k, ++bloque) {
        canal->recibir(BloqueAudio{std::vector<float>(480, 0.1F), std::vector<float>(480, 0.1F), 1.1 + 0.01 * bloque});
        mezclador->procesar(lectura(bloque));
      }
      pulso([](int) { return false; });
    }
  }
};

// Catches a watch that only tells of a loss lasting a second in a row (bursts
// of a steady share went unseen) or that counts a start-up stall.
TEST(PerdidasMotor, UnaPerdidaSostenidaAvisaYUnTropiezoAlEmpezarNo) {
  struct Caso {
    const char* nombre;
    std::function<bool(int)> perdido;    // by frame number, 30 a second
    std::optional<double> avisoAntesDe;  // seconds from the start; none: never told
  };
  const Caso casos[] = {
      {"one frame in ten", [](int c) { return c % 10 == 9; }, 6.0},
      {"a burst of 200 ms every second", [](int c) { return c % 30 < 6 && c >= 30; }, 6.0},
      {"three frames at once every second", [](int c) { return c % 30 == 20 || c % 30 == 21 || c % 30 == 22; }, 6.0},
      {"a stall at the start, then clean", [](int c) { return c >= 10 && c < 50; }, std::nullopt},
      {"one frame in forty", [](int c) { return c % 40 == 39; }, std::nullopt},
      {"nothing lost", [](int) { return false; }, std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    BancoPerdidas banco;
    const double inicio = banco.ahora;
    for (int i = 0; i < 24; ++i) banco.pulso(c.perdido);
    if (c.avisoAntesDe) {
      EXPECT_GT(banco.sesion->video->estadisticas().fotogramasDescartados, 10) << "the encoder itself dropped them";
      ASSERT_EQ(banco.avisos.size(), 1u);
      EXPECT_LT(banco.avisos[0].first - inicio, *c.avisoAntesDe);
      EXPECT_NE(banco.avisos[0].second.find("se están perdiendo fotogramas"), std::string::npos)
          << banco.avisos[0].second;
      EXPECT_TRUE(banco.retirados.empty()) << "the loss goes on";
    } else {
      EXPECT_TRUE(banco.avisos.empty()) << banco.avisos.front().second;
    }
  }
}

// Catches a warning that stays up after the loss stopped, or one that cannot come back.
TEST(PerdidasMotor, ElAvisoSeRetiraCuandoLaPerdidaCesaYVuelveSiRegresa) {
  BancoPerdidas banco;
  const auto unoDeDiez = [](int c) { return c % 10 == 9; };
  const auto nada = [](int) { return false; };
  for (int i = 0; i < 12; ++i) banco.pulso(unoDeDiez);
  ASSERT_EQ(banco.avisos.size(), 1u);
  const double fin = banco.ahora;
  for (int i = 0; i < 14; ++i) banco.pulso(nada);
  ASSERT_EQ(banco.retirados.size(), 1u);
  EXPECT_EQ(banco.retirados[0].second, banco.causas[0]);
  EXPECT_LE(banco.retirados[0].first - fin, 6.0);
  for (int i = 0; i < 12; ++i) banco.pulso(unoDeDiez);
  EXPECT_EQ(banco.avisos.size(), 2u);
}

// Catches a loss whose end is not told: the line handed over with the withdrawal says it is over.
TEST(PerdidasMotor, ElFinDeUnaPerdidaSeDice) {
  BancoPerdidas banco;
  for (int i = 0; i < 12; ++i) banco.pulso([](int c) { return c % 10 == 9; });
  for (int i = 0; i < 14; ++i) banco.pulso([](int) { return false; });
  ASSERT_EQ(banco.fines.size(), 1u);
  ASSERT_TRUE(banco.fines[0]);
  EXPECT_EQ(banco.fines[0](), "Lienzo horizontal: ya no se pierden fotogramas.");
  ASSERT_EQ(banco.redacciones.size(), 1u);
  EXPECT_EQ(banco.redacciones[0](), banco.avisos[0].second) << "written again, it says the same";
}

// Catches a restarted stream's encoder start counted as a loss.
TEST(PerdidasMotor, UnCodificadorNuevoTieneSuArranque) {
  BancoPerdidas banco;
  const auto nada = [](int) { return false; };
  for (int i = 0; i < 10; ++i) banco.pulso(nada);
  // A new session in the table, whose first frames stall.
  banco.sesion->terminar();
  AjustesCodificadorVideo video;
  video.bitrateKbps = 500;
  auto s = SesionCodificacion::crear(Orientacion::horizontal, banco.lienzo->acceso(), video, 128, {});
  ASSERT_TRUE(s);
  banco.sesion = *s;
  banco.sesiones.poner(TablaSesiones::clave(true, Orientacion::horizontal), banco.sesion);
  banco.cuadro = 0;
  banco.ultimoTiempo = 0;
  const int desde = banco.cuadro;
  for (int i = 0; i < 16; ++i) banco.pulso([desde](int c) { return c >= desde + 5 && c < desde + 40; });
  EXPECT_GT(banco.sesion->video->estadisticas().fotogramasDescartados, 30);
  EXPECT_TRUE(banco.avisos.empty());
}

// Catches a channel whose sound an offset puts beyond the mixer's reach going
// untold: with the largest offsets the loss counts went below zero, and the
// watch took them for counters that started over; and a warning that blamed
// lateness for it instead of naming the offset and what the mixer can delay.
TEST(PerdidasMotor, UnDesfaseQueLlevaElSonidoFueraDeAlcanceSeAvisa) {
  for (const double desfaseMs : {6000.0, 1e18, 1e300, std::numeric_limits<double>::max(), 0.0}) {
    SCOPED_TRACE(desfaseMs);
    BancoPerdidas banco;
    // A live source 100 ms ahead of the mixer.
    banco.sonarCanal(desfaseMs, [](int bloque) { return 1.01 + 0.01 * bloque; });
    if (desfaseMs == 0.0) {
      EXPECT_TRUE(banco.avisos.empty());
      continue;
    }
    ASSERT_EQ(banco.avisos.size(), 1u);
    EXPECT_EQ(banco.avisos[0].second,
              fmt::format("Canal «Voz»: se está perdiendo sonido; su desfase de {} ms lo lleva más allá de lo que el "
                          "mezclador puede retrasar (5361 ms).",
                          desfaseMs));
  }
}

// Catches a channel that is genuinely late (its sound arrives after the mixer
// has played its time) being blamed on its offset, small or none.
TEST(PerdidasMotor, UnCanalQueLlegaTardeLoDice) {
  for (const double desfaseMs : {0.0, 500.0, -2000.0}) {
    SCOPED_TRACE(desfaseMs);
    BancoPerdidas banco;
    // A source that gives 10 ms of sound for every 12 ms the mixer plays falls behind it for good.
    banco.sonarCanal(desfaseMs, [](int bloque) { return 1.01 + 0.012 * bloque; });
    ASSERT_EQ(banco.avisos.size(), 1u);
    EXPECT_EQ(banco.avisos[0].second, "Canal «Voz»: se está perdiendo sonido; llega tarde al mezclador.");
  }
}

}  // namespace
}  // namespace travia
