/*
 * Holds the raw signals of one quantum for filters to look up by key. Signals are stored, read by
 * the filters and dropped by reiniciar before the next quantum; the entries are views and own no
 * samples.
 */
#include "audio/filters/ContextoFiltroAudio.h"

#include "audio/DecibelesAudio.h"

namespace travia {

ContextoFiltroAudio::ContextoFiltroAudio(double tiempo) : frecuencia_(frecuenciaAudio), tiempo_(tiempo) {}

std::optional<ContextoFiltroAudio::Senal> ContextoFiltroAudio::senal(std::string_view clave) const noexcept {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaAudio_);
  // Searched from the back, so of two entries under one key the later is found.
  for (auto it = senales_.rbegin(); it != senales_.rend(); ++it)
    if (it->first == clave) return it->second;
  return std::nullopt;
}

void ContextoFiltroAudio::guardarSenal(std::string_view clave, std::span<const float> l, std::span<const float> r) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaAudio_);
  senales_.emplace_back(clave, Senal{l, r});
}

void ContextoFiltroAudio::reiniciar(double tiempo) noexcept {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaAudio_);
  tiempo_ = tiempo;
  // Clearing keeps the vector's capacity, so refilling it up to that size allocates nothing.
  senales_.clear();
}

void ContextoFiltroAudio::reservar(std::size_t entradas) { senales_.reserve(entradas); }

}  // namespace travia
