#include "audio/MezcladorAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "audio/filters/FiltrosAudioSimples.h"
#include "foundation/BloqueAudio.h"
#include "foundation/Reloj.h"
#include "platform/clock/RelojHost.h"
#include "testing/audio/FuenteAudioPrueba.h"
#include "testing/audio/SumideroBloquesPrueba.h"

namespace travia {
namespace {

constexpr double fsMezclador = 48000.0;
constexpr std::size_t cuantoMezclador = 480;

// Records every quantum pushed to it; its start can be made to fail.
class MonitorPrueba final : public SalidaMonitoreoAudio {
 public:
  std::expected<void, ErrorMonitoreo> iniciar() override {
    ++intentos;
    if (fallar) return std::unexpected(ErrorMonitoreo::iniciarSalida);
    activo_ = true;
    return {};
  }
  void detener() override { activo_ = false; }
  bool activo() const override { return activo_; }
  void empujar(const float* l, const float* r, std::int64_t n) override {
    recibidoL.insert(recibidoL.end(), l, l + n);
    recibidoR.insert(recibidoR.end(), r, r + n);
  }
  std::optional<std::string> uidDispositivo() const override { return uid; }
  void establecerUidDispositivo(std::optional<std::string> u) override { uid = std::move(u); }

  std::atomic<bool> activo_{false};
  bool fallar = false;
  int intentos = 0;
  std::optional<std::string> uid;
  std::vector<float> recibidoL, recibidoR;
};

// A mixer on a hand-driven clock whose program lands in a sink; timeline
// sample 48000 (t = 1 s) is the first rendered one.
struct Banco {
  std::shared_ptr<MonitorPrueba> monitor = std::make_shared<MonitorPrueba>();
  std::shared_ptr<MezcladorAudio> mezclador = MezcladorAudio::crear(monitor, [] { return 0.0; });
  pruebas::SumideroBloquesPrueba sumidero;

  Banco() {
    mezclador->establecerAlBloque(sumidero.manejador());
    mezclador->reiniciar(1.0);
  }

  // Constant blocks of 480 samples at their exact times, from 1 s on.
  static void alimentar(CanalAudioMezcla& canal, float l, float r, int bloques, int desde = 0) {
    for (int k = desde; k < desde + bloques; ++k)
      canal.recibir(
          BloqueAudio{std::vector<float>(cuantoMezclador, l), std::vector<float>(cuantoMezclador, r), 1.0 + 0.01 * k});
  }

  void cuantos(int n) {
    for (int q = 0; q < n; ++q) mezclador->procesar(mezclador->tiempoMezclado() + 0.01);
  }

  std::vector<float> programa(bool derecho = false) const {
    std::vector<float> todo;
    for (const auto& rec : sumidero.recibidos()) {
      const auto& lado = derecho ? rec.bloque.r : rec.bloque.l;
      todo.insert(todo.end(), lado.begin(), lado.end());
    }
    return todo;
  }
};

TEST(MezcladorAudio, BloquesContiguosDesdeLaPosicionInicial) {
  auto mezclador = MezcladorAudio::crear(nullptr, [] { return 0.0; });
  pruebas::SumideroBloquesPrueba sumidero;
  mezclador->establecerAlBloque(sumidero.manejador());
  EXPECT_EQ(mezclador->tiempoMezclado(), 0.0);
  mezclador->procesar(10.0);  // not started: only fixes the position
  EXPECT_EQ(mezclador->cuantosProcesados(), 0);
  EXPECT_DOUBLE_EQ(mezclador->tiempoMezclado(), 10.0);

  mezclador->procesar(10.0 + 32 * 0.01 + 1e-9);
  EXPECT_EQ(mezclador->cuantosProcesados(), 32);
  ASSERT_EQ(sumidero.cuenta(), 15U) << "32 quanta make exactly 15 blocks";
  EXPECT_EQ(mezclador->bloquesEntregados(), 15);
  const auto recibidos = sumidero.recibidos();
  for (std::size_t k = 0; k < recibidos.size(); ++k) {
    EXPECT_EQ(recibidos[k].bloque.tiempo,
              static_cast<double>(480000 + 1024 * static_cast<std::int64_t>(k)) / fsMezclador);
    EXPECT_EQ(recibidos[k].bloque.l, std::vector<float>(1024, 0.0F)) << "no channels: silence at the steady rate";
    EXPECT_EQ(recibidos[k].bloque.r.size(), 1024U);
  }

  // A stall renders every missed quantum at once.
  mezclador->procesar(10.0 + 3.0);
  EXPECT_EQ(mezclador->cuantosProcesados(), 300);
  EXPECT_EQ(sumidero.cuenta(), 140U);
  EXPECT_EQ(sumidero.recibidos().back().bloque.tiempo, (480000.0 + 1024.0 * 139) / fsMezclador);
}

TEST(MezcladorAudio, RampasDeGananciaPorCuanto) {
  // Each row changes the channel before its quantum and gives the gains the
  // quantum must start from and end on, per side.
  struct Paso {
    const char* que;
    std::function<void(CanalAudioMezcla&)> cambio;
    float l0, l1, r0, r1;
  };
  const float menos6 = std::pow(10.0F, -6.0F / 20.0F);
  const Paso pasos[] = {
      {"new channel fades in", [](CanalAudioMezcla&) {}, 0, 1, 0, 1},
      {"steady", [](CanalAudioMezcla&) {}, 1, 1, 1, 1},
      {"mute fades out", [](CanalAudioMezcla& c) { c.establecerSilenciado(true); }, 1, 0, 1, 0},
      {"muted", [](CanalAudioMezcla&) {}, 0, 0, 0, 0},
      {"unmute fades in", [](CanalAudioMezcla& c) { c.establecerSilenciado(false); }, 0, 1, 0, 1},
      {"−6 dB", [](CanalAudioMezcla& c) { c.establecerVolumenDB(-6.0F); }, 1, menos6, 1, menos6},
      {"hard left", [](CanalAudioMezcla& c) { c.establecerBalance(0.0F); }, menos6, menos6, menos6, 0},
      {"inactive", [](CanalAudioMezcla& c) { c.establecerActivo(false); }, menos6, 0, 0, 0},
      {"global ignores inactive", [](CanalAudioMezcla& c) { c.establecerGlobal(true); }, 0, menos6, 0, 0},
  };
  Banco banco;
  auto canal = banco.mezclador->agregarCanal("c", "Canal", false);
  Banco::alimentar(*canal, 1.0F, 1.0F, 12);
  for (const Paso& p : pasos) {
    p.cambio(*canal);
    banco.cuantos(1);
  }
  banco.cuantos(2);
  const auto l = banco.programa(false);
  const auto r = banco.programa(true);
  ASSERT_GE(l.size(), cuantoMezclador * std::size(pasos));
  for (std::size_t q = 0; q < std::size(pasos); ++q) {
    SCOPED_TRACE(pasos[q].que);
    for (const std::size_t k : {std::size_t{0}, std::size_t{239}, cuantoMezclador - 1}) {
      const float f = static_cast<float>(k + 1) / static_cast<float>(cuantoMezclador);
      EXPECT_NEAR(l[q * cuantoMezclador + k], pasos[q].l0 + (pasos[q].l1 - pasos[q].l0) * f, 1e-5F) << k;
      EXPECT_NEAR(r[q * cuantoMezclador + k], pasos[q].r0 + (pasos[q].r1 - pasos[q].r0) * f, 1e-5F) << k;
    }
  }
}

TEST(MezcladorAudio, AjustesExtremosDeUnCanalNoLleganAlProgramaSinLimitar) {
  // Any number a document or the channel's fields can give its volume,
  // balance and offset (and NaN or infinity, which only code can) leaves the
  // program finite and no louder than the volume's +26 dB allows.
  constexpr double infinito = std::numeric_limits<double>::infinity();
  constexpr double mayor = std::numeric_limits<double>::max();
  const double extremos[] = {
      std::numeric_limits<double>::quiet_NaN(), infinito, -infinito, mayor, -mayor, 1e300, -1e300, 1e18, -1e18, -0.0};
  constexpr float entrada = 0.05F;
  const float techo = entrada * std::pow(10.0F, 26.0F / 20.0F) * 1.0001F;
  for (const double v : extremos) {
    SCOPED_TRACE(v);
    Banco banco;
    auto canal = banco.mezclador->agregarCanal("c", "Canal", false);
    canal->establecerVolumenDB(v);
    canal->establecerBalance(v);
    canal->establecerDesfaseSincronizacionMs(v);
    // A source ahead of the mixer by its latency, as a live one is.
    Banco::alimentar(*canal, entrada, -entrada, 10);
    for (int k = 10; k < 300; ++k) {
      Banco::alimentar(*canal, entrada, -entrada, 1, k);
      banco.cuantos(1);
    }
    for (const bool derecho : {false, true}) {
      for (const float x : banco.programa(derecho)) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LE(std::fabs(x), techo);
      }
    }
    EXPECT_EQ(canal->muestrasNoFinitas(), 0);
  }

  // Each setting alone, judged by what the program sounds once steady, so that a channel gone silent (a volume
  // narrowed to a float before it was limited) fails as surely as one too loud: a volume at or past either end
  // sounds at its cap or not at all, a balance past an end pans there, NaN leaves each as it was, an offset
  // that puts the sound beyond the mixer's reach drops it, one that puts it behind every read has it caught up
  // as any late stream is, and one that is no number changes nothing.
  const float cap = std::pow(10.0F, 26.0F / 20.0F);
  struct Ajuste {
    const char* nombre;
    std::function<void(CanalAudioMezcla&, double)> poner;
    std::function<std::pair<float, float>(double)> ganancias;  // left and right, from the value
  };
  const Ajuste ajustes[] = {
      {"volumen", [](CanalAudioMezcla& c, double v) { c.establecerVolumenDB(v); },
       [&](double v) -> std::pair<float, float> {
         const float g = std::isnan(v) || v <= -100 ? 0.0F
                         : v >= 26                  ? cap
                                                    : std::pow(10.0F, static_cast<float>(v) / 20);
         return {g, g};
       }},
      {"balance", [](CanalAudioMezcla& c, double v) { c.establecerBalance(v); },
       [](double v) -> std::pair<float, float> {
         if (std::isnan(v)) return {1.0F, 1.0F};
         return {v >= 1 ? 0.0F : 1.0F, v <= 0 ? 0.0F : 1.0F};
       }},
      {"desfase", [](CanalAudioMezcla& c, double v) { c.establecerDesfaseSincronizacionMs(v); },
       [](double v) -> std::pair<float, float> {
         const bool sinEfecto = !std::isfinite(v) || v <= 0;
         return {sinEfecto ? 1.0F : 0.0F, sinEfecto ? 1.0F : 0.0F};
       }},
  };
  for (const Ajuste& a : ajustes) {
    for (const double v : extremos) {
      SCOPED_TRACE(std::string(a.nombre) + " " + fmt::format("{}", v));
      Banco banco;
      auto canal = banco.mezclador->agregarCanal("c", "Canal", false);
      a.poner(*canal, v);
      Banco::alimentar(*canal, entrada, -entrada, 10);
      for (int k = 10; k < 300; ++k) {
        Banco::alimentar(*canal, entrada, -entrada, 1, k);
        banco.cuantos(1);
      }
      const auto [l, r] = a.ganancias(v);
      ASSERT_FALSE(banco.programa(false).empty());
      EXPECT_NEAR(banco.programa(false).back(), entrada * l, 1e-5F);
      EXPECT_NEAR(banco.programa(true).back(), -entrada * r, 1e-5F);
    }
  }
}

TEST(MezcladorAudio, EncaminamientoDelMonitoreo) {
  struct Caso {
    ModoMonitoreoAudio modo;
    float programa;  // 0.5 at +12 dB master clips to 1
    bool monitorea;
  };
  for (const Caso c : {Caso{ModoMonitoreoAudio::apagado, 1.0F, false}, Caso{ModoMonitoreoAudio::soloMonitor, 0.0F, true},
                       Caso{ModoMonitoreoAudio::monitorYSalida, 1.0F, true}}) {
    SCOPED_TRACE(textoDe(c.modo));
    Banco banco;
    banco.mezclador->establecerVolumenMaestroDB(12.0F);
    auto canal = banco.mezclador->agregarCanal("c", "Canal", true);
    canal->establecerMonitoreo(c.modo);
    Banco::alimentar(*canal, 0.5F, -0.5F, 40);
    banco.cuantos(30);
    const auto l = banco.programa();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), c.programa);
    EXPECT_EQ(banco.programa(true).back(), -c.programa);
    EXPECT_EQ(banco.mezclador->medidorMaestro().leer().picoDB[0], c.programa > 0 ? 0.0F : LecturaMedidorAudio::menosInfinito);
    EXPECT_EQ(banco.monitor->activo(), c.monitorea) << "started lazily, only when something is monitored";
    if (c.monitorea) {
      ASSERT_FALSE(banco.monitor->recibidoL.empty());
      EXPECT_EQ(banco.monitor->recibidoL.back(), 0.5F) << "no master gain on the monitoring bus";
      EXPECT_EQ(banco.monitor->recibidoR.back(), -0.5F);
      EXPECT_EQ(banco.monitor->recibidoL.size() % cuantoMezclador, 0U);
    } else {
      EXPECT_TRUE(banco.monitor->recibidoL.empty());
    }
  }
}

TEST(MezcladorAudio, ArranqueDelMonitorFallidoNoSeReintentaHastaDetener) {
  Banco banco;
  banco.monitor->fallar = true;
  auto canal = banco.mezclador->agregarCanal("c", "Canal", true);
  canal->establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida);
  Banco::alimentar(*canal, 0.5F, 0.5F, 20);
  banco.cuantos(10);
  EXPECT_EQ(banco.monitor->intentos, 1);
  EXPECT_FALSE(banco.monitor->activo());
  EXPECT_EQ(banco.programa().back(), 0.5F) << "the program goes on without the monitor";

  banco.mezclador->detener();
  banco.monitor->fallar = false;
  banco.cuantos(1);
  EXPECT_EQ(banco.monitor->intentos, 2);
  EXPECT_TRUE(banco.monitor->activo());

  banco.mezclador->establecerMonitoreoHabilitado(false);
  banco.mezclador->detener();
  banco.cuantos(3);
  EXPECT_EQ(banco.monitor->intentos, 2) << "a disabled monitor is never started";

  // Changing the device restarts a running output, never a stopped one.
  banco.mezclador->establecerDispositivoMonitoreo("auriculares");
  EXPECT_EQ(banco.monitor->intentos, 2);
  EXPECT_EQ(banco.mezclador->dispositivoMonitoreo(), "auriculares");
  ASSERT_TRUE(banco.monitor->iniciar());
  banco.mezclador->establecerDispositivoMonitoreo("auriculares");
  EXPECT_EQ(banco.monitor->intentos, 3) << "the same device is no change";
  banco.mezclador->establecerDispositivoMonitoreo(std::nullopt);
  EXPECT_EQ(banco.monitor->intentos, 4);
  EXPECT_TRUE(banco.monitor->activo());
}

TEST(MezcladorAudio, ConectarQuitarYFuentesActivas) {
  using pruebas::FuenteAudioPrueba;
  Banco banco;
  auto& m = *banco.mezclador;
  auto micro = std::make_shared<FuenteAudioPrueba>(DiccionarioAjustes{{"nombre", ValorAjuste::texto("Micro")}});
  auto sinNombre = std::make_shared<FuenteAudioPrueba>(DiccionarioAjustes{{"nombre", ValorAjuste::numero(3)}});
  auto musica = std::make_shared<FuenteAudioPrueba>();
  auto escritorio = std::make_shared<FuenteAudioPrueba>();

  auto canalMicro = m.conectar(micro);
  EXPECT_EQ(canalMicro->nombre(), "Micro");
  EXPECT_EQ(canalMicro->id().size(), 36U);
  EXPECT_EQ(m.conectar(micro, "otro", "Otro", true), canalMicro) << "an already connected source keeps its channel";
  EXPECT_FALSE(canalMicro->global());
  EXPECT_EQ(m.conectar(sinNombre)->nombre(), "Audio") << "a non-text name setting falls back";
  auto canalMusica = m.conectar(musica, "id-musica", "Música");
  EXPECT_EQ(canalMusica->nombre(), "Música");
  auto canalEscritorio = m.conectar(escritorio, "escritorio", std::nullopt, true);
  EXPECT_EQ(m.canal(micro), canalMicro);
  EXPECT_EQ(m.canal("id-musica"), canalMusica);
  EXPECT_EQ(m.canal("nadie"), nullptr);
  EXPECT_EQ(m.agregarCanal("id-musica", "X", true), canalMusica);
  EXPECT_EQ(m.canales().size(), 4U);

  // Sound pushed through the source's own callback reaches the program.
  for (int k = 0; k < 12; ++k)
    ASSERT_TRUE(micro->emitir(BloqueAudio{std::vector<float>(cuantoMezclador, 0.25F),
                                          std::vector<float>(cuantoMezclador, 0.25F), 1.0 + 0.01 * k}));
  banco.cuantos(10);
  ASSERT_FALSE(banco.programa().empty());
  EXPECT_FLOAT_EQ(banco.programa()[2000], 0.25F);

  // Only listed sources stay audible; unlisted ones get a channel; globals keep theirs.
  auto nueva = std::make_shared<FuenteAudioPrueba>();
  m.establecerFuentesActivas({micro, nueva});
  EXPECT_TRUE(canalMicro->activo());
  EXPECT_FALSE(canalMusica->activo());
  EXPECT_TRUE(canalEscritorio->activo());
  ASSERT_NE(m.canal(nueva), nullptr);
  EXPECT_TRUE(m.canal(nueva)->activo());
  EXPECT_FALSE(m.canal(nueva)->global());
  EXPECT_EQ(m.canales().size(), 5U);
  const std::weak_ptr<CanalAudioMezcla> debilNueva = m.canal(nueva);
  nueva.reset();
  m.establecerFuentesActivas({micro});
  const auto huerfano = debilNueva.lock();
  ASSERT_NE(huerfano, nullptr);
  EXPECT_FALSE(huerfano->activo()) << "a channel whose source is gone is silent";

  m.quitar(canalMicro);
  EXPECT_EQ(m.canal(micro), nullptr);
  EXPECT_EQ(m.canales().size(), 4U);
  EXPECT_FALSE(micro->emitir(BloqueAudio{{0.5F}, {0.5F}, 2.0})) << "quitar clears the source's callback";
  const std::size_t antes = banco.programa().size();
  banco.cuantos(10);
  const auto despues = banco.programa();
  EXPECT_GT(despues.size(), antes);
  EXPECT_EQ(despues.back(), 0.0F);
}

TEST(MezcladorAudio, ConTemporizadorEmiteUnBloqueCadaVeintiUnMsCienMsTrasElReloj) {
  // The mixer's first reading of the clock: on a busy machine its first tick
  // may come well after the start was asked for.
  std::atomic<double> primeraLectura{0.0};
  auto mezclador = MezcladorAudio::crear(nullptr, [&] {
    const double t = Reloj::ahora();
    double nada = 0.0;
    primeraLectura.compare_exchange_strong(nada, t);
    return t;
  });
  pruebas::SumideroBloquesPrueba sumidero([] { return Reloj::ahora(); });
  mezclador->establecerAlBloque(sumidero.manejador());
  const double arranque = Reloj::ahora();
  mezclador->iniciar();
  mezclador->iniciar();
  ASSERT_TRUE(sumidero.esperar(50, std::chrono::seconds(10)));
  mezclador->detener();
  const std::size_t alDetener = sumidero.cuenta();
  mezclador->iniciar();
  ASSERT_TRUE(sumidero.esperar(alDetener + 10, std::chrono::seconds(10)));
  mezclador->detener();

  const auto recibidos = sumidero.recibidos();
  const double duracionBloque = 1024.0 / fsMezclador;
  EXPECT_GE(primeraLectura.load(), arranque);
  EXPECT_NEAR(recibidos.front().bloque.tiempo, primeraLectura.load() - MezcladorAudio::latencia, 1.0 / fsMezclador);
  std::vector<double> retrasos;
  for (std::size_t k = 0; k < recibidos.size(); ++k) {
    ASSERT_NEAR(recibidos[k].bloque.tiempo, recibidos.front().bloque.tiempo + duracionBloque * static_cast<double>(k), 1e-9)
        << "contiguous across the stop as well";
    retrasos.push_back(recibidos[k].llegada - (recibidos[k].bloque.tiempo + duracionBloque));
  }
  EXPECT_GE(*std::min_element(retrasos.begin(), retrasos.end()), MezcladorAudio::latencia - 1e-6)
      << "never ahead of the latency";
  const auto mediana = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  EXPECT_LT(mediana(retrasos), MezcladorAudio::latencia + 0.03);
  // The rate over the first fifty blocks, from the typical delay of the first
  // ten and of the last ten rather than from two single arrivals, either of
  // which a busy machine may hold back.
  const double deriva = mediana({retrasos.begin() + 40, retrasos.begin() + 50}) -
                        mediana({retrasos.begin(), retrasos.begin() + 10});
  const double tasa = 49.0 / (49.0 * duracionBloque + deriva);
  EXPECT_NEAR(tasa, fsMezclador / 1024.0, fsMezclador / 1024.0 * 0.15);
}

TEST(MezcladorAudio, ProductoresMezcladorYAjustesALaVez) {
  // Run under ThreadSanitizer too: every thread of the audio road is busy.
  using pruebas::FuenteAudioPrueba;
  auto mezclador = MezcladorAudio::crear();
  pruebas::SumideroBloquesPrueba sumidero;
  mezclador->establecerAlBloque(sumidero.manejador());
  std::vector<std::shared_ptr<FuenteAudioPrueba>> fuentes;
  for (int i = 0; i < 3; ++i) {
    fuentes.push_back(std::make_shared<FuenteAudioPrueba>());
    mezclador->conectar(fuentes.back(), std::nullopt, "Fuente " + std::to_string(i), i == 0);
  }
  mezclador->iniciar();

  std::vector<std::jthread> productores;
  for (std::size_t i = 0; i < fuentes.size(); ++i) {
    productores.emplace_back([&, i](std::stop_token alto) {
      const std::uint64_t inicioNs = plataforma::ahoraNs();
      const double inicio = Reloj::ahora();
      BloqueAudio b{std::vector<float>(cuantoMezclador), std::vector<float>(cuantoMezclador), 0.0};
      for (std::int64_t k = 0; !alto.stop_requested(); ++k) {
        for (std::size_t n = 0; n < cuantoMezclador; ++n)
          b.l[n] = b.r[n] = 0.3F * static_cast<float>(std::sin(0.05 * static_cast<double>(k * 480 + static_cast<std::int64_t>(n)) * static_cast<double>(i + 1)));
        b.tiempo = inicio + 0.01 * static_cast<double>(k);
        fuentes[i]->emitir(b);
        plataforma::dormirHasta(inicioNs + static_cast<std::uint64_t>(k + 1) * 10'000'000ULL);
      }
    });
  }

  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int vuelta = 0; sumidero.cuenta() < 40 && std::chrono::steady_clock::now() < limite; ++vuelta) {
    const auto canales = mezclador->canales();
    auto& canal = *canales[static_cast<std::size_t>(vuelta) % canales.size()];
    canal.establecerVolumenDB(static_cast<float>(-(vuelta % 20)));
    canal.establecerSilenciado(vuelta % 7 == 0);
    canal.establecerBalance(static_cast<float>(vuelta % 11) / 10.0F);
    canal.establecerMono(vuelta % 3 == 0);
    canal.establecerNombre("Nombre bastante largo para no caber en SSO " + std::to_string(vuelta % 5));
    canal.establecerMonitoreo(todosLosCasos<ModoMonitoreoAudio>()[static_cast<std::size_t>(vuelta) % 3]);
    canal.establecerDesfaseSincronizacionMs(vuelta % 2 ? 0.0 : 5.0);
    if (vuelta % 4 == 0) {
      auto ganancia = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
      canal.establecerFiltros({ganancia, FiltroAudioComposicion::crear<FiltroRetrasoAudio>()});
    } else if (const auto filtros = canal.filtros(); !filtros->empty()) {
      filtros->front()->establecerAjuste("db", ValorAjuste::numero(-(vuelta % 12)));
      filtros->front()->establecerActivo(vuelta % 5 != 0);
      filtros->front()->establecerNombre("Ganancia " + std::to_string(vuelta));
    }
    mezclador->establecerFuentesActivas({fuentes[static_cast<std::size_t>(vuelta) % fuentes.size()]});
    mezclador->establecerVolumenMaestroDB(vuelta % 2 ? 0.0F : -1.0F);
    if (vuelta % 50 == 0) mezclador->establecerDispositivoMonitoreo(vuelta % 100 ? "a" : "b");
    (void)canal.lecturaMedidor();
    (void)mezclador->medidorMaestro().leer();
    (void)canal.errorSincroniaMs();
    std::this_thread::yield();
  }
  mezclador->detener();
  productores.clear();

  const auto recibidos = sumidero.recibidos();
  ASSERT_GE(recibidos.size(), 40U);
  for (std::size_t k = 0; k < recibidos.size(); ++k) {
    ASSERT_NEAR(recibidos[k].bloque.tiempo, recibidos[0].bloque.tiempo + 1024.0 * static_cast<double>(k) / fsMezclador,
                1e-9);
    for (const float x : recibidos[k].bloque.l) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0F);
  }
}

// Test filters have no settings of their own.
template <class F>
class FiltroDePrueba : public FiltroAudioDe<F> {
 public:
  static const DiccionarioAjustes& ajustesPorDefecto() {
    static const DiccionarioAjustes d;
    return d;
  }
  static std::vector<DescripcionAjusteCaptura> propiedades() { return {}; }
};

// Writes NaN and infinities into the channel, as a broken filter might.
class FiltroVenenoso final : public FiltroDePrueba<FiltroVenenoso> {
 public:
  static constexpr std::string_view tipoID = "veneno";
  static constexpr std::string_view nombreTipo = "Veneno";
  void procesar(float* l, float* r, int, ContextoFiltroAudio&) override {
    l[0] = std::numeric_limits<float>::quiet_NaN();
    l[1] = std::numeric_limits<float>::infinity();
    r[2] = -std::numeric_limits<float>::infinity();
  }
};

TEST(MezcladorAudio, RecorteMaestroYMuestrasNoFinitas) {
  struct Caso {
    const char* que;
    float maestroDB;
    float valor;
    float esperado;
  };
  const Caso casos[] = {
      {"two channels clip after the master gain", 6.0F, 0.4F, 1.0F},
      {"below full scale passes", 0.0F, 0.3F, 0.6F},
      {"negative clip", 6.0F, -0.4F, -1.0F},
      {"NaN master volume is silence", std::numeric_limits<float>::quiet_NaN(), 0.4F, 0.0F},
      {"infinite master volume cannot make NaN", std::numeric_limits<float>::infinity(), 0.0F, 0.0F},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    Banco banco;
    banco.mezclador->establecerVolumenMaestroDB(c.maestroDB);
    auto a = banco.mezclador->agregarCanal("a", "A", true);
    auto b = banco.mezclador->agregarCanal("b", "B", true);
    Banco::alimentar(*a, c.valor, c.valor, 10);
    Banco::alimentar(*b, c.valor, c.valor, 10);
    banco.cuantos(5);
    const auto l = banco.programa();
    ASSERT_GE(l.size(), 1024U);
    EXPECT_EQ(l[1000], c.esperado);
  }

  Banco banco;
  auto canal = banco.mezclador->agregarCanal("a", "A", true);
  canal->establecerFiltros({FiltroAudioComposicion::crear<FiltroVenenoso>()});
  canal->establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida);
  Banco::alimentar(*canal, 0.5F, 0.5F, 10);
  banco.cuantos(5);
  const auto l = banco.programa();
  const auto r = banco.programa(true);
  ASSERT_GE(l.size(), 1024U);
  for (const std::size_t q : {std::size_t{1}, std::size_t{2}}) {
    EXPECT_EQ(l[q * cuantoMezclador], 0.0F);
    EXPECT_EQ(l[q * cuantoMezclador + 1], 0.0F);
    EXPECT_EQ(r[q * cuantoMezclador + 2], 0.0F);
    EXPECT_EQ(l[q * cuantoMezclador + 2], 0.5F);
  }
  EXPECT_EQ(canal->muestrasNoFinitas(), 3 * 5);
  for (const float x : banco.monitor->recibidoL) ASSERT_TRUE(std::isfinite(x));
  EXPECT_TRUE(std::isfinite(canal->lecturaMedidor().rmsDB[0]));
}

// Keeps what a sidechain lookup of each key returned in the last quantum.
class FiltroEscucha final : public FiltroDePrueba<FiltroEscucha> {
 public:
  static constexpr std::string_view tipoID = "escucha";
  static constexpr std::string_view nombreTipo = "Escucha";
  void procesar(float*, float*, int, ContextoFiltroAudio& contexto) override {
    for (std::size_t i = 0; i < claves.size(); ++i) {
      const auto senal = contexto.senal(claves[i]);
      oido[i] = senal ? senal->l[100] : -99.0F;
    }
    tiempo = contexto.tiempo();
  }
  std::vector<std::string> claves;
  std::vector<float> oido;
  double tiempo = 0;
};

TEST(MezcladorAudio, ElSidechainOyeLaSenalCrudaDeCadaCanal) {
  Banco banco;
  // The keyed channel comes first and its own filter silences it, so a mixer
  // that handed out processed audio would give the listener zeros.
  auto clave = banco.mezclador->agregarCanal("id-clave", "Voz", true);
  auto silencio = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
  silencio->establecerAjuste("db", ValorAjuste::numero(-200));
  clave->establecerFiltros({silencio});
  auto oyente = banco.mezclador->agregarCanal("id-oyente", "Música", true);
  auto escucha = FiltroAudioComposicion::crear<FiltroEscucha>();
  escucha->claves = {"id-clave", "Voz", "Música", "nadie"};
  escucha->oido.assign(4, 0.0F);
  oyente->establecerFiltros({escucha});
  Banco::alimentar(*clave, 0.25F, 0.25F, 10);
  Banco::alimentar(*oyente, 0.75F, 0.75F, 10);
  banco.cuantos(3);
  EXPECT_EQ(escucha->oido, (std::vector<float>{0.25F, 0.25F, 0.75F, -99.0F}));
  EXPECT_DOUBLE_EQ(escucha->tiempo, 1.02);

  // A disabled filter keeps its state and is skipped.
  escucha->establecerActivo(false);
  escucha->oido.assign(4, 0.0F);
  banco.cuantos(1);
  EXPECT_EQ(escucha->oido, std::vector<float>(4, 0.0F));

  // A rename reaches the sidechain keys at the next quantum.
  clave->establecerNombre("Locutor");
  escucha->establecerActivo(true);
  escucha->claves = {"Voz", "Locutor"};
  escucha->oido.assign(2, 0.0F);
  banco.cuantos(1);
  EXPECT_EQ(escucha->oido, (std::vector<float>{-99.0F, 0.25F}));
}

// Sums a channel's signal as the filters see it, to check it is a clean
// sine: for any sampled sinusoid x[n+1] + x[n−1] = 2·cos(ω)·x[n], so a gap,
// a repeat or a jump shows up as a large residual.
class FiltroGrabador final : public FiltroDePrueba<FiltroGrabador> {
 public:
  static constexpr std::string_view tipoID = "grabador";
  static constexpr std::string_view nombreTipo = "Grabador";
  void procesar(float* l, float*, int n, ContextoFiltroAudio&) override { muestras.insert(muestras.end(), l, l + n); }
  std::vector<float> muestras;
};

// The largest residual of the sinusoid recurrence over windows of 4800
// samples, each with its own least-squares cos(ω) so a slowly moving
// resampling ratio does not count.
float peorResiduoSenoidal(const std::vector<float>& x, std::size_t desde) {
  float peor = 0.0F;
  for (std::size_t v = desde + 1; v + 4801 < x.size(); v += 4800) {
    double num = 0, den = 0;
    for (std::size_t n = v; n < v + 4800; ++n) {
      num += static_cast<double>(x[n]) * (x[n + 1] + x[n - 1]);
      den += 2.0 * x[n] * x[n];
    }
    const double c = num / den;
    for (std::size_t n = v; n < v + 4800; ++n)
      peor = std::max(peor, static_cast<float>(std::fabs(x[n + 1] + x[n - 1] - 2.0 * c * x[n])));
  }
  return peor;
}

// The clock's steps handed to the producer threads: a step ends once every
// producer has delivered for it. Waits sleep on a condition variable: a
// barrier that spins and yields gives its time slice away on every turn,
// which on a loaded machine stretched this test from seconds to minutes.
class PasosReloj {
 public:
  explicit PasosReloj(int productores) : productores_(productores) {}
  // The clock's thread: starts the next step and returns when every producer has finished it.
  void dar() {
    std::unique_lock g(m_);
    ++paso_;
    hechos_ = 0;
    cvPaso_.notify_all();
    cvHecho_.wait(g, [&] { return hechos_ == productores_; });
  }
  void terminar() {
    std::lock_guard g(m_);
    fin_ = true;
    cvPaso_.notify_all();
  }
  // A producer: waits for the step after the one it saw last; false at the end.
  bool esperar(std::uint64_t& visto) {
    std::unique_lock g(m_);
    cvPaso_.wait(g, [&] { return fin_ || paso_ != visto; });
    visto = paso_;
    return !fin_;
  }
  void hecho() {
    std::lock_guard g(m_);
    if (++hechos_ == productores_) cvHecho_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cvPaso_, cvHecho_;
  const int productores_;
  std::uint64_t paso_ = 0;
  int hechos_ = 0;
  bool fin_ = false;
};

TEST(MezcladorAudio, SesentaSegundosConTresProductoresEnHilos) {
  constexpr double inicio = 1.0;
  constexpr double duracion = 60.0;
  constexpr double paso = 0.005;
  std::atomic<double> ahora{inicio};

  auto mezclador = MezcladorAudio::crear(nullptr, [&] { return ahora.load(); });
  std::vector<double> tiempos;
  double sumaCuadrados = 0;
  std::int64_t muestrasContadas = 0;
  mezclador->establecerAlBloque([&](const BloqueAudio& b) {
    tiempos.push_back(b.tiempo);
    if (b.tiempo < inicio + 2.0) return;
    for (std::size_t i = 0; i < b.l.size(); ++i) sumaCuadrados += static_cast<double>(b.l[i]) * b.l[i];
    muestrasContadas += static_cast<std::int64_t>(b.l.size());
  });

  struct Productor {
    const char* nombre;
    double velocidad;      // source clock rate against the media clock
    double jitter;         // ± seconds on each stamp
    double frecuencia;     // Hz of the source's sine, in its own samples
    std::shared_ptr<CanalAudioMezcla> canal;
    std::shared_ptr<FiltroGrabador> grabador;
  };
  std::vector<Productor> productores{
      {"exacto", 1.0, 0.0, 440.0, nullptr, nullptr},
      {"lento", 0.99, 0.0, 1000.0, nullptr, nullptr},
      {"jitter", 1.0, 0.005, 700.0, nullptr, nullptr},
  };
  for (auto& p : productores) {
    p.canal = mezclador->agregarCanal(p.nombre, p.nombre, true);
    p.grabador = FiltroAudioComposicion::crear<FiltroGrabador>();
    p.grabador->muestras.reserve(static_cast<std::size_t>((duracion + 1) * fsMezclador));
    p.canal->establecerFiltros({p.grabador});
  }

  // Each 5 ms step: the clock moves, every producer delivers the blocks it
  // has finished capturing, then the mixer catches up.
  PasosReloj pasos(static_cast<int>(productores.size()));
  std::vector<std::jthread> hilos;
  for (std::size_t i = 0; i < productores.size(); ++i) {
    hilos.emplace_back([&, i] {
      const Productor& p = productores[i];
      std::mt19937 azar(static_cast<unsigned>(17 + i));
      std::uniform_real_distribution<double> jitter(-p.jitter, p.jitter);
      const double periodo = 480.0 / (fsMezclador * p.velocidad);
      std::int64_t k = 0;
      BloqueAudio b{std::vector<float>(cuantoMezclador), std::vector<float>(cuantoMezclador), 0.0};
      std::uint64_t visto = 0;
      while (pasos.esperar(visto)) {
        while (inicio + static_cast<double>(k + 1) * periodo <= ahora.load()) {
          for (std::size_t n = 0; n < cuantoMezclador; ++n) {
            const double fase = 2.0 * std::numbers::pi * p.frecuencia *
                                static_cast<double>(k * 480 + static_cast<std::int64_t>(n)) / fsMezclador;
            b.l[n] = b.r[n] = static_cast<float>(0.25 * std::sin(fase));
          }
          b.tiempo = inicio + static_cast<double>(k) * periodo + (p.jitter > 0 ? jitter(azar) : 0.0);
          p.canal->recibir(b);
          ++k;
        }
        pasos.hecho();
      }
    });
  }
  for (double t = inicio; t < inicio + duracion; t += paso) {
    ahora.store(t);
    pasos.dar();
    mezclador->procesar(t - MezcladorAudio::latencia);
  }
  pasos.terminar();
  hilos.clear();

  ASSERT_GT(tiempos.size(), 2700U);
  const double p0 = tiempos.front() * fsMezclador;
  for (std::size_t k = 0; k < tiempos.size(); ++k)
    ASSERT_EQ(tiempos[k], (std::round(p0) + 1024.0 * static_cast<double>(k)) / fsMezclador) << "block " << k;

  for (const auto& p : productores) {
    SCOPED_TRACE(p.nombre);
    EXPECT_EQ(p.canal->resincronizaciones(), 0);
    EXPECT_EQ(p.canal->muestrasTardias(), 0);
    EXPECT_EQ(p.canal->muestrasDescartadas(), 0);
    EXPECT_NEAR(p.canal->lecturaMedidor().rmsDB[0], 20.0 * std::log10(0.25 / std::numbers::sqrt2), 0.05);
    EXPECT_LT(std::fabs(p.canal->errorSincroniaMs()), p.jitter > 0 ? 3.0 : 0.5);
    EXPECT_LT(peorResiduoSenoidal(p.grabador->muestras, static_cast<std::size_t>(2 * fsMezclador)), 2e-3F)
        << "no gap, repeat or jump in the channel's timeline";
  }
  EXPECT_NEAR(productores[1].canal->estimacionDeriva(), 1.0 / 0.99, 3e-4);
  EXPECT_NEAR(productores[0].canal->estimacionDeriva(), 1.0, 1e-6);
  // Three uncorrelated sines of 0.25 sum to an RMS of √3 · 0.25/√2.
  const double rms = std::sqrt(sumaCuadrados / static_cast<double>(muestrasContadas));
  EXPECT_NEAR(20.0 * std::log10(rms), 20.0 * std::log10(std::sqrt(3.0) * 0.25 / std::numbers::sqrt2), 0.05);
}

}  // namespace
}  // namespace travia
