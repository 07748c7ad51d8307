#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

// What a filter receives besides its own samples: the rate, the time of the
// quantum and the unprocessed audio of every channel, by channel id and by
// name, for sidechain input.
// Thread: the mixer queue, or whoever makes the quanta in its place (checked
// in debug builds, reservar aside: the mixer sizes it from any thread under its
// lock); valid only during the quantum it was filled for.
class ContextoFiltroAudio {
 public:
  struct Senal {
    std::span<const float> l;
    std::span<const float> r;
  };

  explicit ContextoFiltroAudio(double tiempo = 0.0);

  double frecuencia() const noexcept { return frecuencia_; }
  double tiempo() const noexcept { return tiempo_; }

  // The raw signal stored under the key; the latest entry wins when a channel
  // name repeats another channel's id or name.
  std::optional<Senal> senal(std::string_view clave) const noexcept;

  // The key and the samples are referenced, not copied: the mixer keeps both
  // alive for the quantum, which is what keeps the tick free of allocation.
  void guardarSenal(std::string_view clave, std::span<const float> l, std::span<const float> r);
  void reiniciar(double tiempo) noexcept;
  void reservar(std::size_t entradas);

 private:
  double frecuencia_;
  double tiempo_;
  std::vector<std::pair<std::string_view, Senal>> senales_;
  // The audio sequence that fills the context and whose filters read it.
  TRAVIA_VERIFICADOR_SECUENCIA(secuenciaAudio_);
};

}  // namespace travia
