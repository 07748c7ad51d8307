/*
 * Reads the pixels of single windows through Composite and draws chosen ones, in stacking order,
 * into a buffer. The scene keeps a list of the root's viewable children and rereads it only after
 * being invalidated. Drawing walks that list, names a window's pixmap when it is first needed,
 * grabs it into one scratch segment shared by all windows, and copies the visible part before the
 * next grab overwrites it. Damage objects are carried over a reread, while pixmaps are named
 * afresh.
 */
#include "platform/screen/EscenaVentanasX.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>

#include "platform/screen/ContenidoPantalla.h"

namespace travia::plataforma::x11 {

// The three requests go out before the first reply is read, so they share one round trip. True
// means v.pixmap holds a freshly named pixmap.
bool nombrarVentana(const ConexionX& x, VentanaNombrada& v) {
  xcb_connection_t* c = x.c();
  auto atrCk = xcb_get_window_attributes(c, v.id);
  auto geoCk = xcb_get_geometry(c, v.id);
  auto trCk = xcb_translate_coordinates(c, v.id, x.raiz(), 0, 0);
  Respuesta<xcb_get_window_attributes_reply_t> atr(xcb_get_window_attributes_reply(c, atrCk, nullptr));
  Respuesta<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, geoCk, nullptr));
  Respuesta<xcb_translate_coordinates_reply_t> tr(xcb_translate_coordinates_reply(c, trCk, nullptr));
  if (!atr || !geo || !tr) {
    v.visible = false;
    return false;
  }
  // Translating the window's own (0, 0) gives the root position of its inside even under a window
  // manager's frame, where the geometry's x and y are relative to that frame.
  v.x = tr->dst_x;
  v.y = tr->dst_y;
  v.ancho = geo->width;
  v.alto = geo->height;
  v.borde = geo->border_width;
  v.profundidad = geo->depth;
  v.visible = atr->map_state == XCB_MAP_STATE_VIEWABLE;
  if (v.damage == 0) {
    xcb_composite_redirect_window(c, v.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (x.damage()) {
      v.damage = xcb_generate_id(c);
      // At this level the server reports once when the damage becomes non-empty, then stays silent
      // until the damage is subtracted.
      xcb_damage_create(c, v.damage, v.id, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }
  }
  // Freed before the visibility test, so an unmapped window ends with pixmap 0 and its old content
  // is not read again.
  if (v.pixmap != 0) {
    xcb_free_pixmap(c, v.pixmap);
    v.pixmap = 0;
  }
  // Only a viewable window has a backing pixmap to name.
  if (!v.visible) return false;
  const xcb_pixmap_t p = xcb_generate_id(c);
  // The window can vanish after the replies above. The checked request makes sure that only an id
  // the server accepted is stored.
  Respuesta<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, v.id, p)));
  if (error) return false;
  v.pixmap = p;
  return true;
}

// Both ids are zeroed at the end, so a second call does nothing, and neither does a call for a
// window that was never named.
void soltarVentana(const ConexionX& x, VentanaNombrada& v) {
  if (v.pixmap != 0) xcb_free_pixmap(x.c(), v.pixmap);
  if (v.damage != 0) xcb_damage_destroy(x.c(), v.damage);
  if (v.damage != 0 || v.pixmap != 0) xcb_composite_unredirect_window(x.c(), v.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  v.pixmap = 0;
  v.damage = 0;
}

bool leerVentana(const ConexionX& x, const VentanaNombrada& v, std::unique_ptr<SegmentoSHM>& temporal) {
  if (v.pixmap == 0 || v.ancho <= 0 || v.alto <= 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(v.ancho) * static_cast<std::size_t>(v.alto) * 4;
  if (!temporal || temporal->bytes() < bytes) {
    // The segment only grows: a 300 by 200 window needs 240000 bytes, and smaller ones reuse it.
    // The old one is released before the larger one is made.
    temporal.reset();
    temporal = SegmentoSHM::crear(x, bytes);
    if (!temporal) return false;
  }
  xcb_connection_t* c = x.c();
  Respuesta<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
      c,
      xcb_shm_get_image(c, v.pixmap, static_cast<std::int16_t>(v.borde), static_cast<std::int16_t>(v.borde),
                        static_cast<std::uint16_t>(v.ancho), static_cast<std::uint16_t>(v.alto), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, temporal->seg(), 0),
      nullptr));
  if (!r) return false;
  // Only depth 32 carries alpha of its own; at other depths the fourth byte has no defined value.
  if (v.profundidad != 32) {
    forzarOpaco({temporal->datos(), static_cast<std::size_t>(v.ancho) * 4, v.ancho, v.alto});
  }
  return true;
}

EscenaVentanasX::EscenaVentanasX(const ConexionX& x) : x_(x) {}

// Releases the windows through a connection the scene merely refers to, so that connection must
// outlive it.
EscenaVentanasX::~EscenaVentanasX() {
  for (auto& v : ventanas_) soltarVentana(x_, v);
}

// The reference and its elements hold until the first call after invalidar(), which rebuilds the
// vector.
std::vector<VentanaNombrada>& EscenaVentanasX::ventanas() {
  if (!valida_) releer();
  return ventanas_;
}

void EscenaVentanasX::releer() {
  valida_ = true;
  xcb_connection_t* c = x_.c();
  // Windows that stay keep their redirection and damage object: undoing
  // and redoing them on every change would make the server copy and
  // repaint each time. Only the pixmaps are named again.
  std::map<xcb_window_t, xcb_damage_damage_t> previas;
  for (auto& v : ventanas_) {
    if (v.pixmap != 0) xcb_free_pixmap(c, v.pixmap);
    v.pixmap = 0;
    previas[v.id] = v.damage;
  }
  ventanas_.clear();
  Respuesta<xcb_query_tree_reply_t> arbol(xcb_query_tree_reply(c, xcb_query_tree(c, x_.raiz()), nullptr));
  if (!arbol) return;
  const xcb_window_t* h = xcb_query_tree_children(arbol.get());
  const int n = xcb_query_tree_children_length(arbol.get());
  for (int i = 0; i < n; ++i) {
    Respuesta<xcb_get_window_attributes_reply_t> atr(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, h[i]), nullptr));
    // Input-only windows have no pixels and unmapped ones no backing pixmap. Override-redirect
    // windows do pass, so menus are part of the scene although the content listing leaves them
    // out.
    if (!atr || atr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || atr->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    VentanaNombrada v;
    v.id = h[i];
    v.visible = true;
    // A frame of a window manager carries no pid; its client, one level down, does.
    auto pid = x_.cardinales(v.id, x_.atomos().netWmPid, XCB_ATOM_CARDINAL);
    if (pid.empty()) {
      Respuesta<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, xcb_query_tree(c, v.id), nullptr));
      if (sub) {
        const xcb_window_t* hs = xcb_query_tree_children(sub.get());
        for (int k = 0; k < xcb_query_tree_children_length(sub.get()) && pid.empty(); ++k) {
          pid = x_.cardinales(hs[k], x_.atomos().netWmPid, XCB_ATOM_CARDINAL);
        }
      }
    }
    if (!pid.empty()) {
      v.pid = static_cast<pid_t>(pid.front());
      // The name is looked up once per pid and kept across rereads, even when it is empty.
      auto [it, nuevo] = aplicaciones_.try_emplace(v.pid);
      if (nuevo) it->second = aplicacionDeProceso(v.pid);
      v.aplicacion = it->second;
    }
    Respuesta<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, v.id), nullptr));
    if (!geo) continue;
    // A root child's geometry gives its outer corner: at x 100 with a border of 2, the inside
    // starts at 102.
    v.x = geo->x + geo->border_width;
    v.y = geo->y + geo->border_width;
    v.ancho = geo->width;
    v.alto = geo->height;
    v.borde = geo->border_width;
    v.profundidad = geo->depth;
    // Taking the entry out of previas is what spares the window from the release below. A window
    // not yet named carries 0 over and is redirected when first drawn.
    if (auto it = previas.find(v.id); it != previas.end()) {
      v.damage = it->second;
      previas.erase(it);
    }
    ventanas_.push_back(std::move(v));
  }
  // What remains was destroyed, unmapped or unreadable this time. Its pixmap is already freed, so
  // only damage and redirection are left to undo.
  for (auto [id, damage] : previas) {
    VentanaNombrada ida;
    ida.id = id;
    ida.damage = damage;
    soltarVentana(x_, ida);
  }
}

void EscenaVentanasX::componer(const VistaBGRA& destino, int ox, int oy, int rx, int ry, int rw, int rh,
                               const std::function<bool(const VentanaNombrada&)>& incluir) {
  for (auto& v : ventanas()) {
    if (!v.visible || !incluir(v)) continue;
    // Intersects the requested rectangle, the window and the destination, all in root pixels. With
    // both others spanning 0 to 1280, a window at x 1200 and 300 wide gives 1200 to 1280, so 80
    // columns are drawn.
    const int x0 = std::max({rx, v.x, ox});
    const int y0 = std::max({ry, v.y, oy});
    const int x1 = std::min({rx + rw, v.x + v.ancho, ox + destino.ancho});
    const int y1 = std::min({ry + rh, v.y + v.alto, oy + destino.alto});
    if (x1 <= x0 || y1 <= y0) continue;
    // Naming waits until here, so windows that are filtered out or lie outside the rectangle are
    // not redirected for nothing.
    if (v.pixmap == 0 && !nombrarVentana(x_, v)) continue;
    if (!leerVentana(x_, v, temporal_)) continue;
    const std::size_t paso = static_cast<std::size_t>(v.ancho) * 4;
    // Skips the clipped rows and columns: for a window 300 wide whose first 10 rows are cut off,
    // the start moves by 10 times 1200, or 12000 bytes.
    const std::uint8_t* origen =
        temporal_->datos() + static_cast<std::size_t>(y0 - v.y) * paso + 4 * static_cast<std::size_t>(x0 - v.x);
    copiarBloque(origen, paso, destino, x0 - ox, y0 - oy, x1 - x0, y1 - y0, v.profundidad == 32);
  }
}

}  // namespace travia::plataforma::x11
