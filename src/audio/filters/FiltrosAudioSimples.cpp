#include "audio/filters/FiltrosAudioSimples.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/DecibelesAudio.h"
#include "audio/filters/BuclesFiltroAudio.h"
#include "audio/filters/ParametrosFiltroAudio.h"

namespace travia {
const DiccionarioAjustes& FiltroGananciaAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{{"db", ValorAjuste::numero(0)}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroGananciaAudio::propiedades() {
  return {numeroPropComposicion("db", "Ganancia", -30, 30, 0.1, "dB")};
}

void FiltroGananciaAudio::actualizar() {
  lineal_.store(dbALinealComposicion(static_cast<float>(acotarAjuste(num("db"), 0, -200, 200))), std::memory_order_relaxed);
}

void FiltroGananciaAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  escalarLados(l, r, n, lineal_.load(std::memory_order_relaxed));
}

const DiccionarioAjustes& FiltroInvertirPolaridad::ajustesPorDefecto() {
  static const DiccionarioAjustes d;
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroInvertirPolaridad::propiedades() { return {}; }

void FiltroInvertirPolaridad::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  for (int i = 0; i < n; ++i) {
    l[i] = -l[i];
    r[i] = -r[i];
  }
}

const DiccionarioAjustes& FiltroMonoAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{{"modo", ValorAjuste::texto("mezcla")}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroMonoAudio::propiedades() {
  return {listaPropComposicion("modo", "Modo",
                               {{"mezcla", "Mezclar izquierdo y derecho"},
                                {"izquierdo", "Duplicar el canal izquierdo"},
                                {"derecho", "Duplicar el canal derecho"}})};
}

void FiltroMonoAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const std::string modo = texto("modo");
  if (modo == "izquierdo") {
    std::copy(l, l + n, r);
  } else if (modo == "derecho") {
    std::copy(r, r + n, l);
  } else {
    for (int i = 0; i < n; ++i) l[i] = r[i] = (l[i] + r[i]) * 0.5F;
  }
}

const DiccionarioAjustes& FiltroRetrasoAudio::ajustesPorDefecto() {
  static const DiccionarioAjustes d{{"delay_ms", ValorAjuste::numero(0)}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroRetrasoAudio::propiedades() {
  return {numeroPropComposicion("delay_ms", "Retardo", 0, 5000, 1, "ms", {.deslizador = false})};
}

FiltroRetrasoAudio::FiltroRetrasoAudio()
    : lineaL_(static_cast<std::size_t>(largoLinea), 0.0F), lineaR_(static_cast<std::size_t>(largoLinea), 0.0F) {}

namespace {

// Samples of delay for a setting in ms, truncated toward zero. A NaN or
// out-of-range setting must not reach the integer conversion.
std::int64_t muestrasDeRetraso(double ms) {
  const double d = ms / 1000.0 * frecuenciaAudio;
  if (!(d >= 1.0)) return 0;
  if (d >= static_cast<double>(FiltroRetrasoAudio::largoLinea)) return FiltroRetrasoAudio::largoLinea;
  return static_cast<std::int64_t>(d);
}

// Stores x into the line at `escritura` and hands back what was at `lectura`;
// the two runs never overlap, which lets the loop vectorise.
TRAVIA_AUDIO_ANCHO void intercambiar(float* linea, std::int64_t escritura, std::int64_t lectura, float* x,
                                     std::int64_t n) noexcept {
  float* __restrict destino = linea + escritura;
  const float* __restrict origen = linea + lectura;
  float* __restrict muestras = x;
#pragma GCC unroll 4
  for (std::int64_t i = 0; i < n; ++i) {
    const float v = origen[i];
    destino[i] = muestras[i];
    muestras[i] = v;
  }
}

}  // namespace

void FiltroRetrasoAudio::actualizar() {
  retraso_.store(std::min(muestrasDeRetraso(num("delay_ms")), largoLinea - 1), std::memory_order_relaxed);
}

void FiltroRetrasoAudio::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  constexpr std::int64_t mascara = largoLinea - 1;
  const std::int64_t d = retraso_.load(std::memory_order_relaxed);
  if (d <= 0 || n <= 0) return;
  const auto cuenta = static_cast<std::int64_t>(n);
  if (d + cuenta > largoLinea) {
    // The read point lies inside this very quantum's writes once wrapped:
    // sample by sample keeps each read ahead of the write that would spoil it.
    for (int i = 0; i < n; ++i) {
      const auto escritura = static_cast<std::size_t>(pos_);
      lineaL_[escritura] = l[i];
      lineaR_[escritura] = r[i];
      const auto lectura = static_cast<std::size_t>((pos_ - d) & mascara);
      l[i] = lineaL_[lectura];
      r[i] = lineaR_[lectura];
      pos_ = (pos_ + 1) & mascara;
    }
    return;
  }
  if (d >= cuenta) {
    // The slots read lie wholly behind the ones written, so each sample can
    // be swapped with the line in one pass instead of a copy in and one out.
    std::int64_t escritura = pos_;
    std::int64_t lectura = (pos_ - d) & mascara;
    for (std::int64_t hecho = 0; hecho < cuenta;) {
      const std::int64_t tramo = std::min({cuenta - hecho, largoLinea - escritura, largoLinea - lectura});
      intercambiar(lineaL_.data(), escritura, lectura, l + hecho, tramo);
      intercambiar(lineaR_.data(), escritura, lectura, r + hecho, tramo);
      hecho += tramo;
      escritura = (escritura + tramo) & mascara;
      lectura = (lectura + tramo) & mascara;
    }
    pos_ = escritura;
    // The slots the next quantum writes were last touched a whole line ago
    // and are cold; asking for them now keeps that miss out of the next tick.
    for (std::int64_t k = 0; k < cuenta; k += 16) {
      const auto slot = static_cast<std::size_t>((escritura + k) & mascara);
      __builtin_prefetch(lineaL_.data() + slot, 1);
      __builtin_prefetch(lineaR_.data() + slot, 1);
    }
    return;
  }
  // Writing the whole quantum first and then reading gives the same samples
  // as the one-by-one order, in at most two contiguous pieces each way.
  const auto copiarAnillo = [](std::vector<float>& linea, std::int64_t desde, const float* x, std::int64_t k) {
    const std::int64_t primero = std::min(k, largoLinea - desde);
    std::copy(x, x + primero, linea.begin() + desde);
    std::copy(x + primero, x + k, linea.begin());
  };
  const auto leerAnillo = [](const std::vector<float>& linea, std::int64_t desde, float* x, std::int64_t k) {
    const std::int64_t primero = std::min(k, largoLinea - desde);
    std::copy(linea.begin() + desde, linea.begin() + desde + primero, x);
    std::copy(linea.begin(), linea.begin() + (k - primero), x + primero);
  };
  copiarAnillo(lineaL_, pos_, l, cuenta);
  copiarAnillo(lineaR_, pos_, r, cuenta);
  const std::int64_t lectura = (pos_ - d) & mascara;
  leerAnillo(lineaL_, lectura, l, cuenta);
  leerAnillo(lineaR_, lectura, r, cuenta);
  pos_ = (pos_ + cuenta) & mascara;
}

std::int64_t FiltroRetrasoAudio::latenciaMuestras() const {
  // Reported unlimited, as the setting asks; only the line itself is bounded.
  const double d = num("delay_ms") / 1000.0 * frecuenciaAudio;
  if (std::isnan(d)) return 0;
  return static_cast<std::int64_t>(std::clamp(d, -9.2e18, 9.2e18));
}

}  // namespace travia
