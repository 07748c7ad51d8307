#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/ErrorPantalla.h"

namespace travia::plataforma {

// A monitor as RandR lists it (the root screen as one monitor when RandR
// 1.5 is missing). Coordinates are root pixels.
struct PantallaCompartible {
  std::string nombre;    // output name ("HDMI-1"), stable across restarts; empty when there is none
  std::string etiqueta;  // EDID monitor name, else the output name
  int x = 0;
  int y = 0;
  int ancho = 0;
  int alto = 0;
  bool principal = false;
  bool operator==(const PantallaCompartible&) const = default;
};

// A top-level window. Geometry is the client window's, in root coordinates.
struct VentanaCompartible {
  std::uint32_t id = 0;               // the X window id
  std::optional<std::string> titulo;  // _NET_WM_NAME, else WM_NAME; none when neither exists
  int x = 0;
  int y = 0;
  int ancho = 0;
  int alto = 0;
  bool enPantalla = false;       // mapped and not marked hidden
  bool saltarBarra = false;      // _NET_WM_STATE_SKIP_TASKBAR
  int capa = 0;                  // 0 for normal, dialog and utility windows; 1 for the rest
  pid_t pid = 0;                 // 0 when unknown
  std::string aplicacion;        // executable base name of the owner; empty when unknown
  std::string nombreAplicacion;  // WM_CLASS class, else the executable name
  bool operator==(const VentanaCompartible&) const = default;
};

// A program that owns at least one listed normal window not marked
// skip-taskbar.
struct AplicacionCompartible {
  std::string id;      // executable base name
  std::string nombre;  // WM_CLASS class of its first window, else the id
  pid_t pid = 0;
  bool operator==(const AplicacionCompartible&) const = default;
};

// What can be captured right now. Windows are in stacking order, bottom
// first; docks, desktops, menus, tooltips, notifications and
// override-redirect windows are never listed.
struct ContenidoCompartible {
  std::vector<PantallaCompartible> pantallas;
  std::vector<VentanaCompartible> ventanas;
  std::vector<AplicacionCompartible> aplicaciones;
};

// Reads the content from the X server named by DISPLAY, synchronously.
// `soloEnPantalla` leaves out unmapped and hidden windows.
// Thread: any thread (opens its own connection).
std::expected<ContenidoCompartible, ErrorPantalla> leerContenidoCompartible(bool soloEnPantalla);

using PeticionContenido = std::function<std::expected<ContenidoCompartible, ErrorPantalla>(bool soloEnPantalla)>;

// Runs the request on a worker of its own and waits at most `limite`
// seconds for it. A late answer is discarded when it comes; the caller has
// long returned tiempoAgotado. `peticion` empty: leerContenidoCompartible.
// Thread: any thread.
std::expected<ContenidoCompartible, ErrorPantalla> pedirContenidoCompartible(bool soloEnPantalla, double limite,
                                                                             PeticionContenido peticion = {});

// Whether screen capture can work here: an X server that offers MIT-SHM, and
// Composite 0.2 when windows are to be captured. A Wayland-only session has
// no X server to offer and is refused.
// Thread: any thread.
std::expected<void, ErrorPantalla> comprobarAccesoPantalla(bool necesitaVentanas);

// Base name of the executable of a process (/proc/pid/exe, else
// /proc/pid/comm); empty when the process is gone or not ours to read.
// Thread: any thread.
std::string aplicacionDeProceso(pid_t pid);

}  // namespace travia::plataforma
