#pragma once

#include <string_view>

namespace travia::plataforma {

// Why a screen listing or stream could not be had.
enum class ErrorPantalla {
  sinServidorX,          // no DISPLAY, or the X server does not answer (e.g. a Wayland-only session)
  sinMemoriaCompartida,  // the server lacks MIT-SHM or the segments cannot be made
  sinComposite,          // window and application capture need Composite 0.2
  ventanaDesaparecida,   // the captured window was destroyed
  conexionPerdida,       // the X connection broke while capturing
  sinRecursos,           // a buffer could not be allocated
  tiempoAgotado,         // the listing did not answer in time
};

// A short technical description (Spanish, untranslated: callers that show it
// to the operator translate their own wording).
std::string_view descripcionErrorPantalla(ErrorPantalla e);

}  // namespace travia::plataforma
