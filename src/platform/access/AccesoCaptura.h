#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace travia::plataforma {

// Whether the machine lets this process capture: there is no consent to ask
// for on this system, only access that works or does not.
// Thread: any thread; each call makes and closes its own connection.

// An X server is reachable at `pantalla` (a DISPLAY value; none: refused
// without trying) and offers MIT-SHM, and Composite 0.2 or later when
// `conVentanas` (window and application capture read covered windows).
bool accesoPantalla(const std::optional<std::string>& pantalla, bool conVentanas);

// The video device nodes ("video*") of `carpeta`: refused only when there is
// at least one and every one that could be opened refused it (EACCES or
// EPERM: the user is not in the "video" group). No nodes at all, or nodes
// failing for other reasons (busy, gone), are no refusal.
bool accesoCamaras(const std::filesystem::path& carpeta = "/dev");

// A PulseAudio (or PipeWire-Pulse) server answers at `servidor` (a
// PULSE_SERVER value; none: the library's default) within `limite`. Never
// starts a server.
bool accesoServidorSonido(const std::optional<std::string>& servidor,
                          std::chrono::milliseconds limite = std::chrono::milliseconds(2000));

}  // namespace travia::plataforma
