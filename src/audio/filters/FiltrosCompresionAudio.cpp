#include "audio/filters/FiltrosCompresionAudio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/DecibelesAudio.h"
#include "audio/filters/BuclesFiltroAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"

namespace travia {
namespace {
constexpr double tiempoMaximoMs = 1e7;
constexpr float nepersADb = 8.6858896F;  // 20 / ln 10
}  // namespace

const DiccionarioAjustes& FiltroCompresorAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{
      {"ratio", ValorAjuste::numero(10)},       {"threshold", ValorAjuste::numero(-18)},
      {"attack_time", ValorAjuste::numero(6)},  {"release_time", ValorAjuste::numero(60)},
      {"output_gain", ValorAjuste::numero(0)},  {"sidechain_source", ValorAjuste::texto("none")},
  };
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroCompresorAudio::propiedades() {
  return {
      numeroPropComposicion("ratio", "Relación", 1, 32, 0.5, ":1"),
      numeroPropComposicion("threshold", "Umbral", -60, 0, 0.1, "dB"),
      numeroPropComposicion("attack_time", "Ataque", 1, 500, 1, "ms"),
      numeroPropComposicion("release_time", "Liberar", 1, 1000, 1, "ms"),
      numeroPropComposicion("output_gain", "Ganancia de salida", -32, 32, 0.1, "dB"),
      textoPropComposicion("sidechain_source", "Fuente de atenuación/reducción",
                           "Nombre o id del canal del mezclador que hace bajar este audio (\"none\" = ninguna)"),
  };
}

FiltroCompresorAudio::FiltroCompresorAudio() : ganancias_(480) {}

void FiltroCompresorAudio::actualizar() {
  const double ratio = std::max(1.0, acotarAjuste(num("ratio"), 10, 1, 1e6));
  const auto umbral = static_cast<float>(acotarAjuste(num("threshold"), -18, -200, 200));
  const auto salidaDB = static_cast<float>(acotarAjuste(num("output_gain"), 0, -200, 200));
  parametros_.publicar({
      .ataque = coeficienteSuavizado(acotarAjuste(num("attack_time"), 6, 0, tiempoMaximoMs)),
      .liberacion = coeficienteSuavizado(acotarAjuste(num("release_time"), 60, 0, tiempoMaximoMs)),
      .pendiente = static_cast<float>(1.0 - 1.0 / ratio),
      .umbralLineal = dbALinealComposicion(umbral),
      .salida = dbALinealComposicion(salidaDB),
  });
  std::string fuente = texto("sidechain_source");
  std::lock_guard guardia(cerrojoFuente_);
  if (fuenteLeida_.capacity() < fuente.size()) fuenteLeida_.reserve(fuente.size());
  fuente_ = std::move(fuente);
}

void FiltroCompresorAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) {
  const Parametros p = parametros_.leer();
  {
    std::lock_guard guardia(cerrojoFuente_);
    fuenteLeida_.assign(fuente_);  // within the capacity reserved above
  }
  std::optional<ContextoFiltroAudio::Senal> lateral;
  if (!fuenteLeida_.empty() && fuenteLeida_ != "none") lateral = contexto.senal(fuenteLeida_);

  float reduccion = 0.0F;
  const int bloque = static_cast<int>(ganancias_.size());
  for (int desde = 0; desde < n; desde += bloque) {
    const int cuenta = std::min(bloque, n - desde);
    float* bl = l + desde;
    float* br = r + desde;
    for (int i = 0; i < cuenta; ++i) {
      const auto j = static_cast<std::size_t>(desde + i);
      const float x = lateral && j < lateral->l.size() ? std::max(std::fabs(lateral->l[j]), std::fabs(lateral->r[j]))
                                                       : std::max(std::fabs(bl[i]), std::fabs(br[i]));
      envolvente_ = x + (envolvente_ - x) * (envolvente_ < x ? p.ataque : p.liberacion);
      // At or under the threshold the reduction is 0 whatever the ratio: the
      // log of silence (−inf) times a slope of 0 never gets computed.
      float g = p.salida;
      if (envolvente_ > p.umbralLineal && p.pendiente > 0.0F) {
        // (T − level) × slope in dB is −slope × ln(env / T) in nepers: one
        // log and one exp per sample instead of a log and a power.
        const float exceso = std::log(envolvente_ / p.umbralLineal);
        reduccion = std::min(reduccion, -p.pendiente * exceso * nepersADb);
        g = p.salida * std::exp(-p.pendiente * exceso);
      }
      ganancias_[static_cast<std::size_t>(i)] = g;
    }
    escalarLadosPorMuestra(bl, br, ganancias_.data(), cuenta);
  }
  reduccionDB_.store(reduccion, std::memory_order_relaxed);
}

const DiccionarioAjustes& FiltroLimitadorAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{{"threshold", ValorAjuste::numero(-6)}, {"release_time", ValorAjuste::numero(60)}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroLimitadorAudio::propiedades() {
  return {
      numeroPropComposicion("threshold", "Umbral", -60, 0, 0.1, "dB"),
      numeroPropComposicion("release_time", "Liberar", 1, 1000, 1, "ms"),
  };
}

void FiltroLimitadorAudio::actualizar() {
  parametros_.publicar({
      .liberacion = coeficienteSuavizado(acotarAjuste(num("release_time"), 60, 0, tiempoMaximoMs)),
      .techo = dbALinealComposicion(static_cast<float>(acotarAjuste(num("threshold"), -6, -200, 200))),
  });
}

void FiltroLimitadorAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const Parametros p = parametros_.leer();
  for (int i = 0; i < n; ++i) {
    const float x = std::max(std::fabs(l[i]), std::fabs(r[i]));
    envolvente_ = envolvente_ < x ? x : x + (envolvente_ - x) * p.liberacion;
    if (envolvente_ > p.techo) {
      // Held within the ceiling too: x × (C / x) can round one step over it.
      const float g = p.techo / envolvente_;
      l[i] = std::clamp(l[i] * g, -p.techo, p.techo);
      r[i] = std::clamp(r[i] * g, -p.techo, p.techo);
    }
  }
}

}  // namespace travia
