#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// A kind of capture access a source needs before it may start.
enum class PermisoCaptura { pantalla, camara, microfono };

template <>
struct TablaEnumeracion<PermisoCaptura> {
  static constexpr std::string_view nombre = "PermisoCaptura";
  static constexpr std::array casos{
      std::pair{PermisoCaptura::pantalla, std::string_view{"pantalla"}},
      std::pair{PermisoCaptura::camara, std::string_view{"camara"}},
      std::pair{PermisoCaptura::microfono, std::string_view{"microfono"}},
  };
};

// Whether a capture access is available. On this system access is a check of
// the machine (a display, a device node, a sound server), never a question the
// user has pending, so `sinDecidir` is never reported; it stays for the
// sources' waiting paths and the saved raw values.
enum class EstadoPermisoCaptura { concedido, denegado, sinDecidir };

template <>
struct TablaEnumeracion<EstadoPermisoCaptura> {
  static constexpr std::string_view nombre = "EstadoPermisoCaptura";
  static constexpr std::array casos{
      std::pair{EstadoPermisoCaptura::concedido, std::string_view{"concedido"}},
      std::pair{EstadoPermisoCaptura::denegado, std::string_view{"denegado"}},
      std::pair{EstadoPermisoCaptura::sinDecidir, std::string_view{"sinDecidir"}},
  };
};

}  // namespace travia
