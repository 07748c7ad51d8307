/*
 * Turns down quiet audio in two ways: a gate that ramps a linear gain between 0 and 1, and an
 * expander that lowers the gain in dB as the level falls below a threshold. In both, actualizar
 * converts the settings into per-sample numbers and publishes them as one set, which procesar
 * reads once per call. The louder side of a sample sets one gain for both sides, so the stereo
 * balance holds. Followers, gains and the hold count persist in members, so quanta must arrive in
 * stream order.
 */
#include "audio/filters/FiltrosPuertaAudio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "audio/DecibelesAudio.h"
#include "audio/filters/BuclesFiltroAudio.h"

namespace travia {
namespace {

constexpr double fs = frecuenciaAudio;
// 10 ms, the time constant of both filters' level followers.
const float decaimiento10ms = static_cast<float>(std::exp(-1.0 / (10.0 * fs / 1000.0)));

// Gain step per sample of a linear ramp over `ms`: the whole way at once when
// the ramp is shorter than one sample.
float pasoRampa(double ms) {
  // At 48 kHz, 25 ms is 1200 samples and the step is 1/1200. A time of 0 gives 0 samples and takes
  // the other branch, which also avoids dividing by zero.
  const double muestras = fs * ms / 1000.0;
  return muestras >= 1.0 ? static_cast<float>(1.0 / muestras) : 1.0F;
}

}  // namespace

// The same defaults appear again as fallbacks in actualizar, so a change here has to be made there
// too.
const DiccionarioAjustes& FiltroPuertaRuido::ajustesPorDefecto() {
  static const DiccionarioAjustes d{
      {"close_threshold", ValorAjuste::numero(-32)}, {"open_threshold", ValorAjuste::numero(-26)},
      {"attack_time", ValorAjuste::numero(25)},      {"hold_time", ValorAjuste::numero(200)},
      {"release_time", ValorAjuste::numero(150)},
  };
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroPuertaRuido::propiedades() {
  // These ranges describe the controls; actualizar applies its own wider limits, so a stored
  // threshold below −96 dB still takes effect.
  return {
      numeroPropComposicion("close_threshold", "Umbral de clausura", -96, 0, 0.1, "dB"),
      numeroPropComposicion("open_threshold", "Umbral de apertura", -96, 0, 0.1, "dB"),
      numeroPropComposicion("attack_time", "Tiempo de ataque", 0, 10000, 1, "ms", {.deslizador = false}),
      numeroPropComposicion("hold_time", "Tiempo de espera", 0, 10000, 1, "ms", {.deslizador = false}),
      numeroPropComposicion("release_time", "Tiempo de liberación", 0, 10000, 1, "ms", {.deslizador = false}),
  };
}

void FiltroPuertaRuido::actualizar() {
  const auto nivel = [this](const char* clave, double porDefecto) {
    return dbALinealComposicion(static_cast<float>(acotarAjuste(num(clave), porDefecto, -200, 200)));
  };
  const auto tiempo = [this](const char* clave, double porDefecto) {
    return acotarAjuste(num(clave), porDefecto, 0, tiempoMaximoAjusteMs);
  };
  // Thresholds become linear so that procesar can compare samples without a logarithm. The hold
  // becomes seconds because retenido_ counts in seconds.
  parametros_.publicar({
      .abrir = nivel("open_threshold", -26),
      .cerrar = nivel("close_threshold", -32),
      .pasoAtaque = pasoRampa(tiempo("attack_time", 25)),
      .pasoLiberacion = pasoRampa(tiempo("release_time", 150)),
      .espera = tiempo("hold_time", 200) / 1000.0,
  });
}

void FiltroPuertaRuido::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const Parametros p = parametros_.leer();
  for (int i = 0; i < n; ++i) {
    const float x = std::max(std::fabs(l[i]), std::fabs(r[i]));
    // Opening looks at the raw sample while closing looks at the decaying level, normally against
    // a lower threshold. The gap, 6 dB by default, keeps a signal hovering near one threshold from
    // making the gate chatter.
    if (x > p.abrir && !abierta_) abierta_ = true;
    // The follower's value from before this sample: a burst after a long
    // silence opens and closes on its first sample and stays open from the
    // second, the follower then holding the first one's level.
    if (abierta_ && p.cerrar > nivel_) {
      abierta_ = false;
      // The hold is counted from the latest closing, so a gate that reopens and closes again gets
      // the full wait once more.
      retenido_ = 0.0;
    }
    // Rises at once and falls by a factor of e every 10 ms: from the default opening level to the
    // closing level, 6 dB lower, takes about 7 ms of silence.
    nivel_ = std::max(x, nivel_ * decaimiento10ms);
    if (abierta_) {
      // The ramp continues from the present gain, so reopening halfway through a release causes no
      // jump.
      atenuacion_ = std::min(atenuacion_ + p.pasoAtaque, 1.0F);
    } else {
      retenido_ += 1.0 / fs;
      // During the hold the gain stays where it was, even if the attack had not reached 1. By
      // default that lasts 200 ms, then 150 ms takes a full gain down to 0.
      if (retenido_ > p.espera) atenuacion_ = std::max(atenuacion_ - p.pasoLiberacion, 0.0F);
    }
    l[i] *= atenuacion_;
    r[i] *= atenuacion_;
  }
  estaAbierta_.store(abierta_, std::memory_order_relaxed);
}

const DiccionarioAjustes& FiltroExpansorAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{
      {"presets", ValorAjuste::texto("expander")}, {"ratio", ValorAjuste::numero(2)},
      {"threshold", ValorAjuste::numero(-40)},     {"attack_time", ValorAjuste::numero(10)},
      {"release_time", ValorAjuste::numero(50)},   {"output_gain", ValorAjuste::numero(0)},
      {"knee_width", ValorAjuste::numero(10)},     {"detector", ValorAjuste::texto("RMS")},
  };
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroExpansorAudio::propiedades() {
  // Ratio, attack and release are tied to the expander preset because actualizar ignores their
  // settings in the gate preset and uses fixed values.
  const auto soloExpansor = [] { return siPropComposicion("presets", ValorAjuste::texto("expander")); };
  return {
      listaPropComposicion("presets", "Preajustes", {{"expander", "Expansor"}, {"gate", "Puerta"}}),
      numeroPropComposicion("ratio", "Relación", 1, 20, 0.1, ":1", {.si = soloExpansor()}),
      numeroPropComposicion("threshold", "Umbral", -60, 0, 0.1, "dB"),
      numeroPropComposicion("attack_time", "Ataque", 1, 100, 1, "ms", {.si = soloExpansor()}),
      numeroPropComposicion("release_time", "Liberar", 1, 1000, 1, "ms", {.si = soloExpansor()}),
      numeroPropComposicion("output_gain", "Ganancia de salida", -32, 32, 0.1, "dB"),
      numeroPropComposicion("knee_width", "Amplitud de curva", 0, 20, 1, "dB"),
      listaPropComposicion("detector", "Detección", {{"RMS", "RMS"}, {"peak", "Pico"}}),
  };
}

// Sets the block size and allocates the gains up front; procesar splits longer quanta to fit, so
// it never has to grow the buffer.
FiltroExpansorAudio::FiltroExpansorAudio() : ganancias_(480) {}

void FiltroExpansorAudio::actualizar() {
  // Any text other than exactly "gate" behaves as the expander.
  const bool puerta = texto("presets") == "gate";
  const double ratio = puerta ? 10.0 : std::max(1.0, acotarAjuste(num("ratio"), 2, 1, 1e6));
  const double ataque = puerta ? 1.0 : acotarAjuste(num("attack_time"), 10, 0, tiempoMaximoAjusteMs);
  const double liberacion = puerta ? 125.0 : acotarAjuste(num("release_time"), 50, 0, tiempoMaximoAjusteMs);
  std::string detector = texto("detector");
  // Makes the choice of detector ignore case; whatever isn't "peak" then means RMS. The unsigned
  // char matters because tolower is undefined for negative values other than EOF.
  std::transform(detector.begin(), detector.end(), detector.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto salidaDB = static_cast<float>(acotarAjuste(num("output_gain"), 0, -200, 200));
  // The factor is the extra loss per dB below the threshold: 1 at a ratio of 2, 9 for the gate.
  // The output gain is kept both in dB, to add to a moving gain, and linear, for use alone when
  // that gain is 0.
  parametros_.publicar({
      .ataque = coeficienteSuavizado(ataque),
      .liberacion = coeficienteSuavizado(liberacion),
      .umbral = static_cast<float>(acotarAjuste(num("threshold"), -40, -200, 200)),
      .rodilla = static_cast<float>(std::max(acotarAjuste(num("knee_width"), 10, 0, 400), 0.0)),
      .factor = static_cast<float>(ratio - 1.0),
      .salidaDB = salidaDB,
      .salida = dbALinealComposicion(salidaDB),
      .pico = detector == "peak",
  });
}

void FiltroExpansorAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const Parametros p = parametros_.leer();
  const float mitadRodilla = p.rodilla / 2.0F;
  const int bloque = static_cast<int>(ganancias_.size());
  for (int desde = 0; desde < n; desde += bloque) {
    const int cuenta = std::min(bloque, n - desde);
    float* gl = l + desde;
    float* gr = r + desde;
    for (int i = 0; i < cuenta; ++i) {
      const float x = std::max(std::fabs(gl[i]), std::fabs(gr[i]));
      float nivel;
      if (p.pico) {
        // The follower jumps to a new peak and decays from it; the floor below keeps silence at
        // −120 dB instead of the log of 0.
        pico_ = x > pico_ ? x : x + (pico_ - x) * decaimiento10ms;
        nivel = linealADbComposicion(std::max(pico_, 0.000001F));
      } else {
        // Averages the squared sample over about 10 ms. A squared value needs 10 × log10 rather
        // than 20, and its floor of 1e-12 is the same −120 dB.
        cuadrado_ = (cuadrado_ - x * x) * decaimiento10ms + x * x;
        nivel = 10.0F * std::log10(std::max(cuadrado_, 1e-12F));
      }
      const float d = nivel - p.umbral;
      float objetivo = 0.0F;
      // A parabola joins the flat part to the slope without a corner. With a ratio of 2 and a 10
      // dB knee, the target is 0 at 5 dB over the threshold, −1.25 dB on it and −5 dB at 5 dB
      // under, where the straight line also gives −5. A zero knee skips this division.
      if (p.rodilla > 0.0F && std::fabs(d) < mitadRodilla) {
        const float e = d - mitadRodilla;
        objetivo = std::max(-p.factor * e * e / (2.0F * p.rodilla), -60.0F);
      } else if (d < 0.0F) {
        // The cut stops at 60 dB, which the gate's factor of 9 reaches less than 7 dB below the
        // threshold.
        objetivo = std::max(d * p.factor, -60.0F);
      }
      // The coefficient is the share of the old distance kept per sample, so 0 would jump straight
      // to the target. Attack applies while the gain rises and release while it falls.
      gananciaDB_ = objetivo + (gananciaDB_ - objetivo) * (gananciaDB_ < objetivo ? p.ataque : p.liberacion);
      // Fully open is the common case and needs no power.
      ganancias_[static_cast<std::size_t>(i)] =
          gananciaDB_ == 0.0F ? p.salida : dbALinealComposicion(gananciaDB_ + p.salidaDB);
    }
    // Runs after the detection loop, so the levels of this block were measured on unscaled
    // samples.
    escalarLadosPorMuestra(gl, gr, ganancias_.data(), cuenta);
  }
}

}  // namespace travia
