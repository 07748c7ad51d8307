#include "audio/filters/FiltrosCompresionAudio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/DecibelesAudio.h"
#include "audio/filters/BuclesFiltroAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"

namespace travia {
namespace {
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
      .ataque = coeficienteSuavizado(acotarAjuste(num("attack_time"), 6, 0, tiempoMaximoAjusteMs)),
      .liberacion = coeficienteSuavizado(acotarAjuste(num("release_time"), 60, 0, tiempoMaximoAjusteMs)),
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

  // Three passes per block: the louder side of each sample (vectors), the
  // follower (one sample after another) and the gain (vectors again).
  float envolvente = envolvente_;
  float mayor = 0.0F;
  const int bloque = static_cast<int>(ganancias_.size());
  float* const g = ganancias_.data();
  for (int desde = 0; desde < n; desde += bloque) {
    const int cuenta = std::min(bloque, n - desde);
    float* bl = l + desde;
    float* br = r + desde;
    // A sidechain shorter than the quantum drives what it covers.
    int propias = 0;
    if (lateral && static_cast<std::size_t>(desde) < lateral->l.size()) {
      propias = static_cast<int>(
          std::min(static_cast<std::size_t>(cuenta), lateral->l.size() - static_cast<std::size_t>(desde)));
      picoLados(lateral->l.data() + desde, lateral->r.data() + desde, g, propias);
    }
    picoLados(bl + propias, br + propias, g + propias, cuenta - propias);
    const float mayorBloque = seguirEnvolvente(g, cuenta, envolvente, p.ataque, p.liberacion);
    mayor = std::max(mayor, mayorBloque);
    if (mayorBloque > p.umbralLineal && p.pendiente > 0.0F) {
      gananciaCompresion(g, cuenta, p.umbralLineal, p.pendiente, p.salida);
      escalarLadosPorMuestra(bl, br, g, cuenta);
    } else if (p.salida != 1.0F) {
      // Nowhere over the threshold every gain is the output gain: the same
      // samples for less work (and none at all at 0 dB).
      escalarLados(bl, br, cuenta, p.salida);
    }
  }
  envolvente_ = envolvente;
  // The deepest reduction is the loudest follower's. At or under the
  // threshold it is 0 whatever the ratio: the log of silence (−inf) times a
  // slope of 0 never gets computed.
  float reduccion = 0.0F;
  if (mayor > p.umbralLineal && p.pendiente > 0.0F)
    reduccion = -p.pendiente * std::log(mayor / p.umbralLineal) * nepersADb;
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
      .liberacion = coeficienteSuavizado(acotarAjuste(num("release_time"), 60, 0, tiempoMaximoAjusteMs)),
      .techo = dbALinealComposicion(static_cast<float>(acotarAjuste(num("threshold"), -6, -200, 200))),
  });
}

void FiltroLimitadorAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const Parametros p = parametros_.leer();
  // A local follower: kept in the member, every store into l or r could
  // alias it and the loop would reload it each sample.
  float envolvente = envolvente_;
  for (int i = 0; i < n; ++i) {
    const float x = std::max(std::fabs(l[i]), std::fabs(r[i]));
    envolvente = envolvente < x ? x : x + (envolvente - x) * p.liberacion;
    if (envolvente > p.techo) {
      // Held within the ceiling too: x × (C / x) can round one step over it.
      const float g = p.techo / envolvente;
      l[i] = std::clamp(l[i] * g, -p.techo, p.techo);
      r[i] = std::clamp(r[i] * g, -p.techo, p.techo);
    }
  }
  envolvente_ = envolvente;
}

}  // namespace travia
