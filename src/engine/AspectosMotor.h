#pragma once

#include <cstdint>

namespace travia {

// What a change notification of the engine says changed, so a view refreshes
// only what it shows. Several aspects travel together in one notification.
enum class Aspectos : std::uint32_t {
  ninguno = 0,
  perfil = 1U << 0,
  coleccion = 1U << 1,      // after the live objects follow it
  seleccion = 1U << 2,
  lienzoEditado = 1U << 3,
  aviso = 1U << 4,
  estadoVivo = 1U << 5,     // streaming, recording, pause and their start times
  dispositivos = 1U << 6,
  ventanas = 1U << 7,       // settings, properties and filters windows
  canales = 1U << 8,        // the set of heard sources, hence the mixer strips
  tic = 1U << 9,            // the half-second beat while on air
};

constexpr Aspectos operator|(Aspectos a, Aspectos b) {
  return static_cast<Aspectos>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr Aspectos& operator|=(Aspectos& a, Aspectos b) { return a = a | b; }
constexpr bool contiene(Aspectos conjunto, Aspectos aspecto) {
  return (static_cast<std::uint32_t>(conjunto) & static_cast<std::uint32_t>(aspecto)) != 0;
}

}  // namespace travia
