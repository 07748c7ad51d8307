#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "foundation/Idioma.h"
#include "platform/screen/ContenidoPantalla.h"

namespace travia {

// Why screen content could not be had: a platform failure, or a set-up
// message for the operator, written in the language in force when shown.
struct FalloCapturaPantalla {
  std::optional<plataforma::ErrorPantalla> error;
  Redaccion mensaje;  // set when `error` is empty
};

// The screen part of the capture lists (see sources/ListasCaptura.h): monitors, windows and applications
// as settings options, and the lookups the screen source needs. Nothing is
// cached: each call asks the X server again. A display number is the
// monitor's position in the server's list; settings store its RandR name.
// Thread: any thread.
namespace ListasCaptura {

inline constexpr double limiteContenido = 5.0;

std::vector<std::uint32_t> pantallasActivas(const plataforma::ContenidoCompartible& contenido);
std::string uuidPantalla(const plataforma::ContenidoCompartible& contenido, std::uint32_t pantalla);
// The main display when the text is empty or names nothing and is no number.
std::uint32_t idPantalla(const plataforma::ContenidoCompartible& contenido, const std::string& uuid);

std::vector<OpcionAjusteCaptura> pantallas();
ResultadoOpcionesCaptura ventanas(bool mostrarVacias, bool mostrarOcultas);
// Programs owning a window, and programs playing on the sound server.
std::vector<OpcionAjusteCaptura> aplicaciones();

// Orders applications and windows as the lists show them (exposed for the
// tests of their ordering).
void ordenarAplicaciones(std::vector<plataforma::AplicacionCompartible>& apps);
void ordenarVentanas(std::vector<plataforma::VentanaCompartible>& ventanas);

// The shareable content, raced against `limite` seconds; a late answer is
// discarded.
std::expected<plataforma::ContenidoCompartible, FalloCapturaPantalla> contenidoCompartible(
    bool soloEnPantalla, double limite = limiteContenido, plataforma::PeticionContenido peticion = {});

// The operator's warning for a failure: the set-up message as it is; the
// screen permission's warning when capture is not possible here at all;
// else "No se pudo capturar: {0}".
Redaccion avisoErrorCaptura(const FalloCapturaPantalla& fallo);

// Plugs the three lists above into the settings editor's option sources.
void registrarListasPantalla();

}  // namespace ListasCaptura
}  // namespace travia
