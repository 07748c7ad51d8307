#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace travia::plataforma {

// Whether the machine lets this process capture: there is no consent to ask
// for on this system, only access that works or does not. (The screen's is
// comprobarAccesoPantalla, beside the screen capture.)
// Thread: any thread; each call makes and closes its own connection.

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
