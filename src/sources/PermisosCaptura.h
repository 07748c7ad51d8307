#pragma once

#include <optional>
#include <string>

#include "sources/PermisoCaptura.h"

namespace travia {

// The capture accesses: their state, asking for them, their names and the
// warning a source shows while one is missing. Here access is a check of the
// machine: the screen needs an X display with MIT-SHM, the camera a video
// device node this user may open, the microphone a sound server that answers.
// Thread: any thread; no state of its own.
namespace PermisosCaptura {

// Never `sinDecidir`. The screen check is the one every screen mode needs; a
// window or application capture also checks for Composite when it starts.
EstadoPermisoCaptura estado(PermisoCaptura permiso);
// There is nobody to ask: the current state, at once.
bool solicitar(PermisoCaptura permiso);
// Translated.
std::string nombre(PermisoCaptura permiso);
// Translated; says what to do about it on this system.
std::string aviso(PermisoCaptura permiso);
// There is no settings page that grants these: nothing opens and the answer
// is false, so the interface offers no such button.
bool abrirAjustes(PermisoCaptura permiso);

}  // namespace PermisosCaptura

}  // namespace travia
