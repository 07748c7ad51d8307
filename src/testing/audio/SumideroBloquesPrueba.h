#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/BloqueAudio.h"

namespace travia::pruebas {

// Stands in for the engine's block callback: keeps every block the mixer hands
// out, with the media-clock time it arrived, and lets a test wait for them.
// Thread: the callback on the mixer queue; the readers from any thread.
class SumideroBloquesPrueba {
 public:
  struct Recibido {
    BloqueAudio bloque;
    double llegada = 0.0;
  };

  // `reloj` stamps each arrival; none leaves the arrival at 0.
  explicit SumideroBloquesPrueba(std::function<double()> reloj = nullptr);

  // The callback to install as the mixer's alBloque; it holds this sink by
  // reference, so the sink must outlive the mixer's use of it.
  std::function<void(const BloqueAudio&)> manejador();

  // Waits until at least n blocks arrived or the limit passed; true on success.
  bool esperar(std::size_t n, std::chrono::milliseconds limite);
  std::vector<Recibido> recibidos() const;
  std::size_t cuenta() const;

 private:
  std::function<double()> reloj_;
  mutable std::mutex mutex_;
  std::condition_variable cambio_;
  std::vector<Recibido> recibidos_;
};

}  // namespace travia::pruebas
