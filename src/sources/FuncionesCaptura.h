#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/Tamano.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {

// A stored file path made usable: blanks and line breaks trimmed at both
// ends, a "file://" address (empty or "localhost" host) turned into its
// decoded path, a leading "~" or "~/" expanded to the home folder. Any other
// text, an address that does not parse among them, passes trimmed.
// Thread: any thread.
std::string rutaCaptura(std::string_view texto);

// "1920x1080", "1280 × 720", "1440X1080": the pieces between the "x" (or "×")
// that read as numbers, when exactly two do and both are finite, above 0 and
// at most 16384 pixels; nothing otherwise. Pieces that are not numbers are
// skipped ("ancho x 1920 x 1080" reads). Independent of the process locale.
// Thread: any thread.
std::optional<Tamano> tamanoDesdeTextoCaptura(std::string_view texto);

namespace detalle {
// Aborts (in builds that check threads) when the caller holds the
// compositor's lock: the main thread takes that lock too, so waiting for it
// there could never end.
void comprobarSinCerrojoComposicion(const char* quien);
}  // namespace detalle

// Runs `tarea` on the main queue and gives its value: directly when already
// there, else the caller waits for the main queue to run it. Never call it
// while the main thread may be waiting for the caller, nor holding the
// compositor's lock. When the main queue no longer runs tasks (the program is
// ending) the value is the type's default.
// Thread: any thread.
template <class F>
requires std::invocable<F&> std::invoke_result_t<F&> enHiloPrincipalCaptura(F&& tarea) {
  using R = std::invoke_result_t<F&>;
  detalle::comprobarSinCerrojoComposicion("enHiloPrincipalCaptura");
  if (plataforma::ColaPrincipal::estaEnCola()) return tarea();
  if constexpr (std::is_void_v<R>) {
    plataforma::ColaPrincipal::sync([&tarea] { tarea(); });
  } else {
    static_assert(std::default_initializable<R>, "the value when the main queue has stopped");
    R valor{};
    plataforma::ColaPrincipal::sync([&tarea, &valor] { valor = tarea(); });
    return valor;
  }
}

}  // namespace travia
