#pragma once

// Internal to the screen area.

#include <sys/types.h>
#include <xcb/damage.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/ConexionX.h"
#include "platform/screen/MemoriaCompartidaX.h"
#include "platform/screen/PixelesX.h"

namespace travia::plataforma::x11 {

// A window whose own content we read through Composite: redirected, its
// backing pixmap named, and a damage object on it so drawing into it marks
// the stream dirty even where other windows cover it.
struct VentanaNombrada {
  xcb_window_t id = 0;
  int x = 0;  // root position of the window's inside (border excluded)
  int y = 0;
  int ancho = 0;
  int alto = 0;
  int borde = 0;
  std::uint8_t profundidad = 24;
  bool visible = false;
  pid_t pid = 0;
  std::string aplicacion;
  xcb_pixmap_t pixmap = 0;
  xcb_damage_damage_t damage = 0;
};

// Names the window's pixmap again (after a map or a resize) and reads its
// geometry; false when the window is gone or not viewable. The first call
// also redirects the window and creates its damage object.
bool nombrarVentana(const ConexionX& x, VentanaNombrada& v);
void soltarVentana(const ConexionX& x, VentanaNombrada& v);

// Reads the window's content (w×h, border left out) into `temporal`, made
// large enough; returns false when the server refused (window gone, pixmap
// stale). Rows are 4·ancho bytes apart.
bool leerVentana(const ConexionX& x, const VentanaNombrada& v, std::unique_ptr<SegmentoSHM>& temporal);

// The root's children, bottom first, kept until invalidar() (which the
// stream calls on every structure change under the root).
// Thread: the stream's thread.
class EscenaVentanasX {
 public:
  explicit EscenaVentanasX(const ConexionX& x);
  ~EscenaVentanasX();
  EscenaVentanasX(const EscenaVentanasX&) = delete;
  EscenaVentanasX& operator=(const EscenaVentanasX&) = delete;

  void invalidar() { valida_ = false; }
  std::vector<VentanaNombrada>& ventanas();

  // Draws, bottom first, every visible window for which `incluir` holds,
  // clipped to the root rectangle (rx, ry, rw, rh), into `destino` whose
  // top-left pixel is the root position (ox, oy).
  void componer(const VistaBGRA& destino, int ox, int oy, int rx, int ry, int rw, int rh,
                const std::function<bool(const VentanaNombrada&)>& incluir);

 private:
  void releer();
  const ConexionX& x_;
  bool valida_ = false;
  std::vector<VentanaNombrada> ventanas_;
  std::map<pid_t, std::string> aplicaciones_;
  std::unique_ptr<SegmentoSHM> temporal_;
};

}  // namespace travia::plataforma::x11
