#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Orientacion.h"

namespace travia {

class SesionCodificacion;

// The running encoding sessions, one per purpose and canvas. The mixer's block
// callback and the live bitrate change take a copy under the lock and work on
// it outside, so adding or removing a session never waits for an encode.
// Thread: any thread.
class TablaSesiones {
 public:
  using Lista = std::vector<std::shared_ptr<SesionCodificacion>>;

  // "transmision-" or "grabacion-" followed by the canvas's raw value.
  static std::string clave(bool transmision, Orientacion lienzo);

  void poner(const std::string& clave, std::shared_ptr<SesionCodificacion> sesion);
  std::shared_ptr<SesionCodificacion> quitar(const std::string& clave);
  std::shared_ptr<SesionCodificacion> sesion(const std::string& clave) const;
  std::size_t cantidad() const;

  // Fills `destino` with the sessions present now, in key order; reusing the
  // caller's vector keeps the audio path free of allocations once warm.
  void copiarEn(Lista& destino) const;

 private:
  // guards: sesiones_; held only to change or copy it, never while a session
  // runs (the audio path copies under it from inside the mixer lock).
  mutable std::mutex cerrojo_;
  std::map<std::string, std::shared_ptr<SesionCodificacion>> sesiones_;
};

}  // namespace travia
