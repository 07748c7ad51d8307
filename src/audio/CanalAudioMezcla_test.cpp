#include "audio/CanalAudioMezcla.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "audio/filters/FiltrosAudioSimples.h"
#include "foundation/BloqueAudio.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr double fs = 48000.0;

CanalAudioMezcla nuevoCanal() { return CanalAudioMezcla("id", "Canal", {}, false); }

// Reads n timeline samples starting at a, as the mixer does.
std::vector<float> leer(CanalAudioMezcla& canal, std::int64_t a, std::int64_t n, std::vector<float>* derecho = nullptr) {
  std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
  std::string nombre;
  canal.leerCuanto(a, n, l.data(), r.data(), nombre);
  if (derecho) *derecho = r;
  return l;
}

// A ramp whose value at input sample k is base + k, so positions can be read
// back from the output.
BloqueAudio rampa(double tiempo, int n, float base) {
  BloqueAudio b;
  b.tiempo = tiempo;
  for (int k = 0; k < n; ++k) {
    b.l.push_back(base + static_cast<float>(k));
    b.r.push_back(-(base + static_cast<float>(k)));
  }
  return b;
}

TEST(CanalAudioMezcla, VolumenYFaderSeLimitan) {
  struct Caso {
    float pedido;
    float guardado;
  };
  for (const Caso c : {Caso{-100.0F, -inf}, Caso{-250.0F, -inf}, Caso{-99.9F, -99.9F}, Caso{0.0F, 0.0F},
                       Caso{30.0F, 26.0F}, Caso{std::numeric_limits<float>::quiet_NaN(), -inf}}) {
    SCOPED_TRACE(c.pedido);
    CanalAudioMezcla canal = nuevoCanal();
    canal.establecerVolumenDB(c.pedido);
    EXPECT_EQ(canal.volumenDB(), c.guardado);
  }
  CanalAudioMezcla canal = nuevoCanal();
  canal.establecerVolumenDB(-100.0F);
  EXPECT_EQ(canal.fader(), 0.0F);
  for (const CurvaFaderAudio curva : todosLosCasos<CurvaFaderAudio>()) {
    SCOPED_TRACE(textoDe(curva));
    canal.establecerCurvaFader(curva);
    canal.establecerFader(1.5F);
    EXPECT_EQ(canal.volumenDB(), 0.0F);
    canal.establecerFader(0.0F);
    EXPECT_EQ(canal.volumenDB(), -inf);
  }
  canal.establecerCurvaFader(CurvaFaderAudio::cubica);
  canal.establecerFader(0.5F);
  EXPECT_NEAR(canal.volumenDB(), -18.06F, 0.01F);
  EXPECT_NEAR(canal.fader(), 0.5F, 1e-5F);
}

TEST(CanalAudioMezcla, LeyDeBalance) {
  struct Caso {
    float balance;
    float l;
    float r;
  };
  const float sqrt2 = std::numbers::sqrt2_v<float>;
  const Caso casos[] = {
      {0.5F, 1.0F, 1.0F},
      {0.50005F, 1.0F, 1.0F},
      {0.0F, 1.0F, 0.0F},
      {-3.0F, 1.0F, 0.0F},
      {1.0F, sqrt2 * std::cos(std::numbers::pi_v<float> / 2.0F), 1.0F},
      {7.0F, sqrt2 * std::cos(std::numbers::pi_v<float> / 2.0F), 1.0F},
      {0.25F, 1.0F, 0.5412F},
      {0.75F, 0.5412F, 1.0F},
      {std::numeric_limits<float>::quiet_NaN(), 1.0F, 1.0F},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.balance);
    CanalAudioMezcla canal = nuevoCanal();
    canal.establecerBalance(c.balance);
    const auto [l, r] = canal.gananciasBalance();
    EXPECT_NEAR(l, c.l, 1e-4F);
    EXPECT_NEAR(r, c.r, 1e-4F);
  }
}

TEST(CanalAudioMezcla, QuitarFiltroQuitaTodasSusApariciones) {
  CanalAudioMezcla canal = nuevoCanal();
  auto a = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
  auto b = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
  canal.establecerFiltros({a, b, a});
  const auto antes = canal.filtros();
  canal.quitarFiltro(FiltroAudioComposicion::crear<FiltroGananciaAudio>());
  EXPECT_EQ(canal.filtros()->size(), 3U);
  canal.quitarFiltro(a);
  ASSERT_EQ(canal.filtros()->size(), 1U);
  EXPECT_EQ(canal.filtros()->front(), b);
  EXPECT_EQ(antes->size(), 3U) << "a list handed to the mixer is never changed under it";
  canal.agregarFiltro(a);
  EXPECT_EQ(canal.filtros()->back(), a);
}

TEST(CanalAudioMezcla, PrimerBloqueSeEscribeEnSuTiempoMasElDesfase) {
  struct Caso {
    double tiempo;
    double desfaseMs;
    std::int64_t inicio;
  };
  for (const Caso c : {Caso{1.0, 0.0, 48000}, Caso{1.00001, 0.0, 48000}, Caso{1.0, 200.0, 48000 + 9600},
                       Caso{1.0 + 0.6 / fs, 0.0, 48001}}) {
    SCOPED_TRACE(c.tiempo);
    CanalAudioMezcla canal = nuevoCanal();
    canal.establecerDesfaseSincronizacionMs(c.desfaseMs);
    canal.recibir(rampa(c.tiempo, 480, 1.0F));
    std::vector<float> r;
    const auto l = leer(canal, c.inicio - 1, 10, &r);
    EXPECT_EQ(l[0], 0.0F);
    EXPECT_FLOAT_EQ(l[1], 1.0F) << "the first output sample is the first input sample";
    EXPECT_FLOAT_EQ(r[1], -1.0F);
    EXPECT_NEAR(l[2], 2.0F, 1e-4F);
  }
}

TEST(CanalAudioMezcla, BloquesContiguosSeEscribenSinHuecoNiSolape) {
  CanalAudioMezcla canal = nuevoCanal();
  for (int k = 0; k < 20; ++k) canal.recibir(rampa(1.0 + 0.01 * k, 480, 480.0F * static_cast<float>(k)));
  // The first block holds back its last two samples, every later one gives 480.
  const auto l = leer(canal, 48000, 480 * 19 + 478 + 10);
  for (std::size_t i = 0; i < 480 * 19 + 478; ++i) ASSERT_FLOAT_EQ(l[i], static_cast<float>(i)) << i;
  EXPECT_EQ(l[480 * 19 + 478], 0.0F);
  EXPECT_EQ(canal.resincronizaciones(), 0);
  EXPECT_EQ(canal.relacionDeriva(), 1.0);
  EXPECT_NEAR(canal.errorSincroniaMs(), 0.0, 1e-9);
}

TEST(CanalAudioMezcla, SaltosGrandesReanclanYPequenosSeAbsorben) {
  struct Caso {
    double saltoMs;
    std::int64_t resincronizaciones;
  };
  for (const Caso c : {Caso{25.0, 1}, Caso{-25.0, 1}, Caso{15.0, 0}}) {
    SCOPED_TRACE(c.saltoMs);
    CanalAudioMezcla canal = nuevoCanal();
    for (int k = 0; k < 100; ++k) canal.recibir(rampa(1.0 + 0.01 * k, 480, 1.0F));
    const double t = 2.0 + c.saltoMs / 1000.0;
    canal.recibir(rampa(t, 480, 1000.0F));
    EXPECT_EQ(canal.resincronizaciones(), c.resincronizaciones);
    if (c.resincronizaciones) {
      const auto destino = static_cast<std::int64_t>(std::llround(t * fs));
      const auto l = leer(canal, destino, 2);
      EXPECT_FLOAT_EQ(l[0], 1000.0F) << "re-anchored onto the stated time";
      if (c.saltoMs > 0) {
        EXPECT_EQ(leer(canal, 96000 + 10, 100), std::vector<float>(100, 0.0F)) << "the gap stays silent";
      }
    } else {
      EXPECT_GT(canal.relacionDeriva(), 1.0);
      EXPECT_LE(canal.relacionDeriva(), 1.002 + 1e-12);
    }
  }
}

// Pushes `segundos` of 480-sample blocks from a source whose clock runs at
// `velocidad` times the media clock.
void alimentarConDeriva(CanalAudioMezcla& canal, double velocidad, double segundos) {
  const double periodo = 480.0 / (fs * velocidad);
  for (int k = 0; k * periodo < segundos; ++k) canal.recibir(rampa(1.0 + k * periodo, 480, 0.0F));
}

// Catches the resampler reading one sample in front of a block's input: the floor that ends a block could round
// a read position a hair below its last place up to it, and the next block began below the history it keeps.
// Seen under the address sanitizer, with blocks of a few samples (as a source resumed after a freeze hands
// over) from a source a little slow, exact or a little fast; what is read back is whole and finite.
TEST(CanalAudioMezcla, BloquesDeMuyPocasMuestrasSeLeenDentroDeSuEntrada) {
  for (const double velocidad : {0.9991, 1.0, 1.0007}) {
    for (int muestras = 1; muestras <= 4; ++muestras) {
      SCOPED_TRACE(testing::Message() << velocidad << " x, " << muestras << " samples");
      CanalAudioMezcla canal = nuevoCanal();
      double tiempo = 1.0;
      for (int k = 0; k < 6000; ++k) {
        const int m = k % 3 == 0 ? 480 : muestras;
        canal.recibir(rampa(tiempo, m, 0.0F));
        tiempo += m / (fs * velocidad);
      }
      const auto desde = static_cast<std::int64_t>(tiempo * fs) - 4800;
      for (const float v : leer(canal, desde, 2400)) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

TEST(CanalAudioMezcla, EstimaLaDerivaDeUnaFuenteLenta) {
  CanalAudioMezcla lenta = nuevoCanal();
  alimentarConDeriva(lenta, 0.99, 1.5);
  EXPECT_NEAR(lenta.estimacionDeriva(), 1.0 / 0.99, 2e-4);
  alimentarConDeriva(lenta, 0.99, 40.0);
  EXPECT_NEAR(lenta.estimacionDeriva(), 1.0 / 0.99, 2e-4);
  EXPECT_LE(lenta.resincronizaciones(), 1) << "at most the restart of the second run";
  EXPECT_LT(std::fabs(lenta.errorSincroniaMs()), 2.0);

  // 3 % is beyond what the resampler may follow: the error passes 20 ms within
  // a second of each anchor, so the channel keeps re-anchoring.
  CanalAudioMezcla desbocada = nuevoCanal();
  alimentarConDeriva(desbocada, 0.97, 20.0);
  EXPECT_GE(desbocada.resincronizaciones(), 20);
  EXPECT_GE(desbocada.relacionDeriva(), 0.98);
  EXPECT_LE(desbocada.relacionDeriva(), 1.02);
}

TEST(CanalAudioMezcla, MuestrasTardiasYFueraDeAlcanceSeCuentan) {
  CanalAudioMezcla canal = nuevoCanal();
  leer(canal, 96000, 480);  // the mixer has read up to 2.01 s
  canal.recibir(rampa(2.0, 960, 1.0F));
  EXPECT_EQ(canal.muestrasTardias(), 480);
  const auto l = leer(canal, 96480, 2);
  EXPECT_FLOAT_EQ(l[0], 481.0F) << "the part after the read position is still written at its time";

  CanalAudioMezcla lejos = nuevoCanal();
  leer(lejos, 48000, 480);  // read position 48480
  lejos.establecerDesfaseSincronizacionMs(200.0);
  const double t = (48480.0 + 262143.0 - 9600.0 - 100.0) / fs;  // 100 samples before the limit
  lejos.recibir(rampa(t, 480, 1.0F));
  EXPECT_EQ(lejos.muestrasDescartadas(), 478 - 100);
  const auto cerca = leer(lejos, 48480 + 262143 - 100, 1);
  EXPECT_FLOAT_EQ(cerca[0], 1.0F) << "the earlier samples of the block are kept";

  // What the source itself threw away for coming too late counts with the rest.
  struct FuenteQuePierde : pruebas::FuentePruebaBase {
    FuenteQuePierde() : FuentePruebaBase(Tamano{}, true) {}
    std::optional<plataforma::Imagen> imagenActual() override { return std::nullopt; }
    std::int64_t muestrasPerdidas() const override { return 1000; }
  };
  auto fuente = std::make_shared<FuenteQuePierde>();
  CanalAudioMezcla conFuente("f", "F", fuente, false);
  EXPECT_EQ(conFuente.muestrasDescartadas(), 1000);
}

TEST(CanalAudioMezcla, BloquesVaciosOIncompletos) {
  CanalAudioMezcla canal = nuevoCanal();
  canal.recibir(BloqueAudio{});
  BloqueAudio solo;
  solo.l = {1.0F, 2.0F};
  solo.tiempo = 1.0;
  canal.recibir(solo);
  BloqueAudio nan = rampa(std::numeric_limits<double>::quiet_NaN(), 480, 1.0F);
  canal.recibir(nan);
  EXPECT_EQ(canal.resincronizaciones(), 0);
  EXPECT_EQ(leer(canal, 48000, 480), std::vector<float>(480, 0.0F)) << "nothing anchored, nothing written";

  CanalAudioMezcla otro = nuevoCanal();
  BloqueAudio corto = rampa(1.0, 10, 1.0F);
  corto.r.resize(6);
  otro.recibir(corto);
  const auto l = leer(otro, 48000, 10);
  EXPECT_FLOAT_EQ(l[3], 4.0F) << "only the common length (6, of which 4 come out at once) is used";
  EXPECT_EQ(l[4], 0.0F);
}

TEST(CanalAudioMezcla, LoEscritoAntesDeLaPrimeraLecturaNoReapareceUnaVueltaDespues) {
  // Fault: samples written behind the mixer's first read position stayed in
  // the ring and played again one lap (5.46 s) later.
  CanalAudioMezcla canal = nuevoCanal();
  canal.recibir(rampa(1.0, 480, 1.0F));
  leer(canal, 48000 + 1000, 480);
  const auto vuelta = leer(canal, 48000 + 262144, 480);
  EXPECT_EQ(vuelta, std::vector<float>(480, 0.0F));
}

// A steady tone in 480-sample blocks, stamped continuously from `inicio` the
// way a source's converter keeps its timeline, read quantum by quantum by a
// mixer that may run ahead of it.
struct FlujoTono {
  CanalAudioMezcla canal = nuevoCanal();
  double siguiente;     // stamp of the next block
  std::int64_t lector;  // the mixer's next quantum
  int bloque = 0;
  // When set, the blocks carry one phase-continuous sine of this frequency
  // instead of ramps, so any splice shows as a step larger than its own.
  double hz = 0.0;
  std::vector<float> oido;  // every sample read, left side

  FlujoTono(double inicio, std::int64_t lectorInicial) : siguiente(inicio), lector(lectorInicial) {}

  static constexpr float amplitud = 0.5F;
  void escribir() {
    if (hz > 0.0) {
      BloqueAudio b;
      b.tiempo = siguiente;
      for (int k = 0; k < 480; ++k) {
        const double n = 480.0 * bloque + k;
        const auto x = static_cast<float>(amplitud * std::sin(2.0 * std::numbers::pi * hz * n / fs));
        b.l.push_back(x);
        b.r.push_back(-x);
      }
      ++bloque;
      canal.recibir(b);
    } else {
      canal.recibir(rampa(siguiente, 480, 480.0F * static_cast<float>(bloque++) + 1.0F));
    }
    siguiente += 0.01;
  }
  // How many samples of the quantum read held sound (the ramps are never 0).
  std::ptrdiff_t leerCuanto() {
    const auto l = leer(canal, lector, 480);
    lector += 480;
    oido.insert(oido.end(), l.begin(), l.end());
    return std::count_if(l.begin(), l.end(), [](float x) { return x != 0.0F; });
  }
  // The largest step between neighbouring samples read in [desde, hasta).
  float pasoMaximo(std::size_t desde, std::size_t hasta) const {
    float paso = 0.0F;
    for (std::size_t i = desde + 1; i < hasta; ++i) paso = std::max(paso, std::fabs(oido[i] - oido[i - 1]));
    return paso;
  }
};

TEST(CanalAudioMezcla, UnLectorQueSeAdelantaVuelveAOirAlCanalEnUnBloque) {
  // Fault: once a channel's continuous stream fell behind the mixer's read
  // position (a stall on a busy machine), every later block was late too and
  // thrown away, so the channel stayed silent for good: the jump threshold
  // never saw a jump. Cases: how far the stream's stamps end up behind the
  // reader, below and beyond that threshold.
  for (const double atraso : {0.005, 0.015, 0.05, 2.0}) {
    SCOPED_TRACE(atraso);
    // On time: stamps 100 ms ahead of the reader, as the mixer's latency allows.
    FlujoTono f(1.1, 48000);
    for (int k = 0; k < 100; ++k) {
      f.escribir();
      f.leerCuanto();
    }
    // The source stalls while the mixer reads on, then carries on where its
    // stream stopped: every block now lands behind the reader.
    const auto cuantosSinFuente = static_cast<int>(std::llround((0.1 + atraso) / 0.01));
    for (int k = 0; k < cuantosSinFuente; ++k) f.leerCuanto();
    std::ptrdiff_t oidas = 0;
    for (int k = 0; k < 3; ++k) {
      f.escribir();
      oidas += f.leerCuanto();
    }
    EXPECT_GE(oidas, 480) << "heard again within two blocks";
    std::ptrdiff_t silencio = 0;
    for (int k = 0; k < 200; ++k) {
      f.escribir();
      silencio += 480 - f.leerCuanto();
    }
    EXPECT_EQ(silencio, 0) << "and from then on without a gap";
    EXPECT_GT(f.canal.muestrasTardias(), 0);
    EXPECT_GT(f.canal.retrasoTardioMs(), atraso * 1000);
  }
}

TEST(CanalAudioMezcla, UnAtascoQueLaFuentePoneAlDiaNoRetrasaAlCanal) {
  // The source's stamps are right but its thread stalls for 300 ms; then it
  // hands over its backlog at once and runs on time again. What came too late
  // is lost; the rest is heard at its own time.
  FlujoTono f(1.1, 48000);
  for (int k = 0; k < 100; ++k) {
    f.escribir();
    f.leerCuanto();
  }
  for (int k = 0; k < 30; ++k) f.leerCuanto();
  for (int k = 0; k < 30; ++k) f.escribir();
  EXPECT_EQ(f.leerCuanto(), 480) << "the backlog is heard at once";
  EXPECT_NEAR(static_cast<double>(f.canal.muestrasTardias()), 20 * 480, 2) << "what came too late is lost";
  EXPECT_EQ(f.canal.retrasoTardioMs(), 0.0);
}

TEST(CanalAudioMezcla, ElRetrasoTomadoSeDevuelveCuandoLaFuenteSeRecupera) {
  // A stream that fell behind is moved past the reader; once its source is
  // ahead again for a second, the channel gives the delay back and its sound
  // is at its stated time again.
  FlujoTono f(1.1, 48000);
  for (int k = 0; k < 100; ++k) {
    f.escribir();
    f.leerCuanto();
  }
  for (int k = 0; k < 30; ++k) f.leerCuanto();
  for (int k = 0; k < 50; ++k) {
    f.escribir();
    f.leerCuanto();
  }
  EXPECT_GT(f.canal.retrasoTardioMs(), 200.0);
  // The source catches up: a burst that puts it 300 ms ahead, then on time.
  for (int k = 0; k < 30; ++k) f.escribir();
  for (int k = 0; k < 300; ++k) {
    f.escribir();
    ASSERT_EQ(f.leerCuanto(), 480) << k;
  }
  EXPECT_EQ(f.canal.retrasoTardioMs(), 0.0);
  const double t = f.siguiente;
  const float valor = 480.0F * static_cast<float>(f.bloque) + 1.0F;
  f.escribir();
  EXPECT_FLOAT_EQ(leer(f.canal, static_cast<std::int64_t>(std::llround(t * fs)), 1)[0], valor)
      << "the next block lands at its stamp again";
  EXPECT_EQ(f.canal.resincronizaciones(), 0) << "the jump threshold played no part";
}

TEST(CanalAudioMezcla, UnAtrasoEntregadoEnDosRafagasNoMueveAlCanal) {
  // Fault: a backlog handed over in two bursts with one read between was
  // taken for a stream still behind at its own pace, so the channel was moved
  // past the reader and carried a delay it did not need. Cases: blocks in the
  // first burst, out of a 30-block backlog of which 20 are already late.
  for (const int primera : {2, 10, 20}) {
    SCOPED_TRACE(primera);
    FlujoTono f(1.1, 48000);
    for (int k = 0; k < 100; ++k) {
      f.escribir();
      f.leerCuanto();
    }
    for (int k = 0; k < 30; ++k) f.leerCuanto();
    for (int k = 0; k < primera; ++k) f.escribir();
    f.leerCuanto();
    for (int k = primera; k < 30; ++k) f.escribir();
    EXPECT_EQ(f.leerCuanto(), 480) << "heard at once";
    EXPECT_EQ(f.canal.retrasoTardioMs(), 0.0);
    EXPECT_NEAR(static_cast<double>(f.canal.muestrasTardias()), 21 * 480, 2) << "only what came too late is lost";
    const double t = f.siguiente;
    const float valor = 480.0F * static_cast<float>(f.bloque) + 1.0F;
    f.escribir();
    EXPECT_FLOAT_EQ(leer(f.canal, static_cast<std::int64_t>(std::llround(t * fs)), 1)[0], valor)
        << "the next block lands at its stamp";
  }
}

TEST(CanalAudioMezcla, RecolocarYDevolverElRetrasoNoSeOyen) {
  // Fault: a stream moved past the reader started again with a step out of
  // silence, and giving the delay back cut a stretch out of the unread sound
  // with no crossfade. A sine through both must step no more than it does on
  // its own. Cases: how far the stream ends up behind the reader.
  for (const double atraso : {0.015, 0.05, 0.2}) {
    SCOPED_TRACE(atraso);
    FlujoTono f(1.1, 48000);
    f.hz = 437.0;
    for (int k = 0; k < 100; ++k) {
      f.escribir();
      f.leerCuanto();
    }
    // The stall; what is read while it lasts ends the sound before it.
    const auto cuantosSinFuente = static_cast<int>(std::llround((0.1 + atraso) / 0.01));
    for (int k = 0; k < cuantosSinFuente; ++k) f.leerCuanto();
    const std::size_t desde = f.oido.size();
    for (int k = 0; k < 50; ++k) {
      f.escribir();
      f.leerCuanto();
    }
    ASSERT_GT(f.canal.retrasoTardioMs(), atraso * 1000) << "the stream was moved past the reader";
    const std::size_t devolucion = f.oido.size();
    // The source catches up and runs ahead again: the delay goes back.
    for (int k = 0; k < cuantosSinFuente; ++k) f.escribir();
    for (int k = 0; k < 150; ++k) {
      f.escribir();
      f.leerCuanto();
    }
    ASSERT_EQ(f.canal.retrasoTardioMs(), 0.0) << "the delay was given back";
    // The resampler may run up to 2 % fast; a 10 ms fade adds well under 1 %.
    const auto propio = static_cast<float>(2.0 * FlujoTono::amplitud * std::sin(std::numbers::pi * f.hz / fs) * 1.02);
    const float tolerancia = 0.01F * FlujoTono::amplitud;
    EXPECT_LE(f.pasoMaximo(desde, devolucion), propio + tolerancia) << "where the stream joins again";
    EXPECT_LE(f.pasoMaximo(devolucion, f.oido.size()), propio + tolerancia) << "where the delay is given back";
  }
}

// Runs k quanta of the stream, a block written before each read; returns how
// many of the samples read held sound.
std::ptrdiff_t correr(FlujoTono& f, int k) {
  std::ptrdiff_t oidas = 0;
  for (int q = 0; q < k; ++q) {
    f.escribir();
    oidas += f.leerCuanto();
  }
  return oidas;
}

TEST(CanalAudioMezcla, CualquierDesfaseFinitoSeColocaOSeDescartaSinSonarMasFuerte) {
  // Fault: an offset of 1e18 ms or more, either sign, became a sample position
  // beyond the 64-bit range and the ring was indexed with garbage (a crash);
  // one set before the first block far ahead sounded, a ring lap later, the
  // blocks written before the mixer's first read. Every finite offset must be
  // placed or dropped as the channel's rule says, with nothing louder than
  // its input. Cases: offsets a document or the field can hold, each set
  // before the first block and changed while playing.
  enum class Destino { aTiempo, descartado, tarde };
  struct Caso {
    double desfaseMs;
    Destino destino;
  };
  constexpr double mayor = std::numeric_limits<double>::max();
  const Caso casos[] = {{-0.0, Destino::aTiempo},    {6000.0, Destino::descartado}, {1e9, Destino::descartado},
                        {-1e9, Destino::tarde},      {1e18, Destino::descartado},   {-1e18, Destino::tarde},
                        {1e23, Destino::descartado}, {-1e23, Destino::tarde},       {1e300, Destino::descartado},
                        {-1e300, Destino::tarde},    {mayor, Destino::descartado},  {-mayor, Destino::tarde}};
  for (const Caso& c : casos) {
    for (const bool antes : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.desfaseMs << (antes ? " set before the first block" : " set while playing"));
      FlujoTono f(1.1, 48000);
      f.hz = 437.0;
      if (antes) {
        f.canal.establecerDesfaseSincronizacionMs(c.desfaseMs);
      } else {
        correr(f, 100);
        f.canal.establecerDesfaseSincronizacionMs(c.desfaseMs);
      }
      EXPECT_EQ(f.canal.desfaseSincronizacionMs(), c.desfaseMs) << "kept as given";
      correr(f, 12);  // what the ring already holds, or the first read's lead
      // More than a ring lap (5.46 s), so sound in the wrong slots would show.
      const std::ptrdiff_t oidas = correr(f, 600);
      switch (c.destino) {
        case Destino::aTiempo:
          EXPECT_EQ(oidas, 600 * 480);
          EXPECT_EQ(f.canal.muestrasTardias(), 0);
          EXPECT_EQ(f.canal.muestrasDescartadas(), 0);
          break;
        case Destino::descartado:
          EXPECT_EQ(oidas, 0) << "beyond the ring's reach nothing is heard, not even a lap later";
          EXPECT_GE(f.canal.muestrasDescartadas(), 600 * 480) << "and what was dropped is counted";
          break;
        case Destino::tarde:
          EXPECT_EQ(oidas, 600 * 480) << "moved past the reader, as any stream behind it";
          EXPECT_GT(f.canal.muestrasTardias(), 0) << "and what it missed is counted";
          break;
      }
      float pico = 0.0F;
      for (const float x : f.oido) pico = std::max(pico, std::fabs(x));
      EXPECT_LE(pico, FlujoTono::amplitud * 1.001F) << "nothing louder than what came in";
      // The loss warning adds both counts up.
      constexpr std::int64_t techo = std::numeric_limits<std::int64_t>::max() / 2;
      EXPECT_GE(f.canal.muestrasTardias(), 0);
      EXPECT_LE(f.canal.muestrasTardias(), techo);
      EXPECT_GE(f.canal.muestrasDescartadas(), 0);
      EXPECT_LE(f.canal.muestrasDescartadas(), techo);

      f.canal.establecerDesfaseSincronizacionMs(0.0);
      correr(f, 12);
      EXPECT_EQ(correr(f, 50), 50 * 480) << "heard again once the offset is gone";
    }
  }
}

TEST(CanalAudioMezcla, AjustesQueNoSonNumerosOSeSalenDeLoQueSeGuarda) {
  // What a channel holds is read back and saved: a value JSON cannot hold
  // would make every later save of the collection fail.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinito = std::numeric_limits<double>::infinity();
  struct Caso {
    double pedido;
    float volumen;
    float balance;
    double desfase;  // the offset before was 40 ms
  };
  const Caso casos[] = {
      {nan, -inf, 0.5F, 40.0},     {infinito, 26.0F, 1.0F, 40.0}, {-infinito, -inf, 0.0F, 40.0},
      {1e300, 26.0F, 1.0F, 1e300}, {-1e300, -inf, 0.0F, -1e300},  {1e18, 26.0F, 1.0F, 1e18},
      {-1e18, -inf, 0.0F, -1e18},  {-0.0, -0.0F, 0.0F, -0.0},     {0.25, 0.25F, 0.25F, 0.25},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.pedido);
    CanalAudioMezcla canal = nuevoCanal();
    canal.establecerDesfaseSincronizacionMs(40.0);
    canal.establecerVolumenDB(c.pedido);
    canal.establecerBalance(c.pedido);
    canal.establecerDesfaseSincronizacionMs(c.pedido);
    EXPECT_EQ(canal.volumenDB(), c.volumen);
    EXPECT_EQ(canal.balance(), c.balance);
    EXPECT_EQ(canal.desfaseSincronizacionMs(), c.desfase);
  }
}

}  // namespace
}  // namespace travia
