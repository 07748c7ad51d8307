#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// Where a source that plays over time stands. Never saved; the raw texts
// are the case names.
enum class EstadoReproduccionCaptura { detenido, reproduciendo, pausado, terminado, abriendo, error };

template <>
struct TablaEnumeracion<EstadoReproduccionCaptura> {
  static constexpr std::string_view nombre = "EstadoReproduccionCaptura";
  static constexpr std::array casos{
      std::pair{EstadoReproduccionCaptura::detenido, std::string_view{"detenido"}},
      std::pair{EstadoReproduccionCaptura::reproduciendo, std::string_view{"reproduciendo"}},
      std::pair{EstadoReproduccionCaptura::pausado, std::string_view{"pausado"}},
      std::pair{EstadoReproduccionCaptura::terminado, std::string_view{"terminado"}},
      std::pair{EstadoReproduccionCaptura::abriendo, std::string_view{"abriendo"}},
      std::pair{EstadoReproduccionCaptura::error, std::string_view{"error"}},
  };
};

// The playback controls shared by the media file, playlist and slideshow
// sources.
// Thread: the three properties from any thread; the commands from the main
// thread (a source may finish them later on the main queue).
class ControlReproduccionCaptura {
 public:
  virtual ~ControlReproduccionCaptura() = default;

  virtual EstadoReproduccionCaptura estadoReproduccion() const = 0;
  // Seconds; 0 when there is no duration to give.
  virtual double duracion() const = 0;
  // Seconds from the start, never negative.
  virtual double posicion() const = 0;

  // Running ↔ paused; starts when nothing is loaded.
  virtual void reproducirPausar() = 0;
  virtual void reiniciarReproduccion() = 0;
  // Stops and goes back to the beginning.
  virtual void detenerReproduccion() = 0;
  virtual void siguiente() = 0;
  virtual void anterior() = 0;
  virtual void buscar(double segundos) = 0;
};

}  // namespace travia
