/*
 * Lists the monitors, windows and applications of an X session. A listing opens its own
 * connection, reads the monitors, finds the client windows bottom first, reads each one and
 * derives the applications from them. It blocks on the server, so a second entry point runs it on
 * a detached thread and waits only up to a deadline. A separate check opens a connection just to
 * see whether capture has the extensions it needs.
 */
#include "platform/screen/ContenidoPantalla.h"

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/screen/ConexionX.h"

namespace travia::plataforma {

using x11::ConexionX;
using x11::Respuesta;

// There is no default case, so a compiler can warn when a new error lacks its text. The views
// point at literals and stay valid.
std::string_view descripcionErrorPantalla(ErrorPantalla e) {
  switch (e) {
    case ErrorPantalla::sinServidorX: return "No hay un servidor X al que conectarse.";
    case ErrorPantalla::sinMemoriaCompartida: return "El servidor X no ofrece memoria compartida (MIT-SHM).";
    case ErrorPantalla::sinComposite: return "El servidor X no ofrece Composite 0.2.";
    case ErrorPantalla::ventanaDesaparecida: return "La ventana capturada se cerró.";
    case ErrorPantalla::conexionPerdida: return "Se perdió la conexión con el servidor X.";
    case ErrorPantalla::sinRecursos: return "No hay memoria para los fotogramas.";
    case ErrorPantalla::tiempoAgotado: return "El servidor X no respondió a tiempo.";
  }
  return {};
}

// Prefers the file name behind /proc/<pid>/exe, which may be unreadable for another user's
// process. The fallback, comm, is cut by the kernel to 15 characters. The result is empty when the
// process is gone or the pid is not positive.
std::string aplicacionDeProceso(pid_t pid) {
  if (pid <= 0) return {};
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(proc / "exe", ec);
  if (!ec) {
    std::string nombre = exe.filename().string();
    // A replaced executable reads "name (deleted)"; the program is still the same one.
    constexpr std::string_view borrado = " (deleted)";
    // \"visor (deleted)\" becomes \"visor\", so the id stays the same after an update.
    if (nombre.ends_with(borrado)) nombre.resize(nombre.size() - borrado.size());
    if (!nombre.empty()) return nombre;
  }
  std::ifstream comm(proc / "comm");
  std::string nombre;
  std::getline(comm, nombre);
  return nombre;
}

namespace {

// The monitor name an EDID carries in its 0xFC descriptor, trimmed.
std::string nombreEDID(const std::uint8_t* edid, int largo) {
  // The base EDID block is 128 bytes; anything shorter cannot hold all the descriptors read below.
  if (largo < 128) return {};
  // Four descriptors of 18 bytes start at 54, 72, 90 and 108; the last ends at 126, just before
  // the block's two closing bytes.
  for (int d = 54; d + 18 <= 126; d += 18) {
    const std::uint8_t* p = edid + d;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0xFC) {
      std::string s(reinterpret_cast<const char*>(p + 5), 13);
      // The count of 2 is needed because the set contains a NUL, which would otherwise end it
      // after the newline.
      const auto fin = s.find_first_of("\n\0", 0, 2);
      if (fin != std::string::npos) s.resize(fin);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
  }
  return {};
}

std::string etiquetaSalida(const ConexionX& x, xcb_randr_output_t salida) {
  xcb_connection_t* c = x.c();
  if (x.atomos().edid != XCB_ATOM_NONE) {
    // The length is in four-byte units: 64 asks for 256 bytes, enough for the base block.
    Respuesta<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, salida, x.atomos().edid, XCB_ATOM_INTEGER, 0, 64, 0, 0), nullptr));
    if (r && r->format == 8) {
      auto nombre =
          nombreEDID(xcb_randr_get_output_property_data(r.get()), xcb_randr_get_output_property_data_length(r.get()));
      if (!nombre.empty()) return nombre;
    }
  }
  return {};
}

// The result holds at least one display, and at least one is marked principal.
std::vector<PantallaCompartible> leerPantallas(const ConexionX& x) {
  std::vector<PantallaCompartible> pantallas;
  xcb_connection_t* c = x.c();
  if (x.randr15()) {
    // The final 1 asks for active monitors only.
    Respuesta<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.raiz(), 1), nullptr));
    if (r) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        PantallaCompartible p;
        p.nombre = x.nombreAtomo(m->name);
        p.x = m->x;
        p.y = m->y;
        p.ancho = m->width;
        p.alto = m->height;
        p.principal = m->primary != 0;
        // A monitor may span several outputs; the first one gives the label.
        if (xcb_randr_monitor_info_outputs_length(m) > 0) {
          p.etiqueta = etiquetaSalida(x, xcb_randr_monitor_info_outputs(m)[0]);
        }
        if (p.etiqueta.empty()) p.etiqueta = p.nombre;
        if (p.ancho > 0 && p.alto > 0) pantallas.push_back(std::move(p));
      }
    }
  }
  // Reached without RandR 1.5, after a failed reply, or when no monitor has a size: the whole root
  // then counts as one display.
  if (pantallas.empty()) {
    PantallaCompartible p;
    p.ancho = x.anchoRaiz();
    p.alto = x.altoRaiz();
    p.principal = true;
    pantallas.push_back(p);
  }
  // With no monitor marked primary the first one is the main display.
  if (std::none_of(pantallas.begin(), pantallas.end(), [](const auto& p) { return p.principal; })) {
    pantallas.front().principal = true;
  }
  return pantallas;
}

// Asks the server which process owns the window, for clients that do not publish a pid themselves.
// 0 means unknown.
pid_t pidPorXRes(const ConexionX& x, xcb_window_t w) {
  if (!x.xres()) return 0;
  xcb_connection_t* c = x.c();
  xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Respuesta<xcb_res_query_client_ids_reply_t> r(
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
  if (!r) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
    }
  }
  return 0;
}

// A length of 0 fetches the property's type without its data; a type other than none proves that
// it exists.
bool tieneWmState(const ConexionX& x, xcb_window_t w) {
  if (x.atomos().wmState == XCB_ATOM_NONE) return false;
  Respuesta<xcb_get_property_reply_t> r(xcb_get_property_reply(
      x.c(), xcb_get_property(x.c(), 0, w, x.atomos().wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

// The X server lists children bottom first, which gives the fallback listing its stacking order. A
// window that has gone yields no children.
std::vector<xcb_window_t> hijos(const ConexionX& x, xcb_window_t w) {
  Respuesta<xcb_query_tree_reply_t> r(xcb_query_tree_reply(x.c(), xcb_query_tree(x.c(), w), nullptr));
  if (!r) return {};
  const xcb_window_t* h = xcb_query_tree_children(r.get());
  return {h, h + xcb_query_tree_children_length(r.get())};
}

// Client windows bottom first: the window manager's stacking list when it
// keeps one, else the root's children, looking one level down for the
// client of a frame, and taking the children themselves when no window
// manager marks clients at all (a bare server such as Xvfb).
std::vector<xcb_window_t> ventanasCliente(const ConexionX& x) {
  auto lista = x.cardinales(x.raiz(), x.atomos().netClientListStacking, XCB_ATOM_WINDOW);
  if (!lista.empty()) return {lista.begin(), lista.end()};
  std::vector<xcb_window_t> clientes;
  std::vector<xcb_window_t> sinMarca;
  bool hayGestor = false;
  for (xcb_window_t h : hijos(x, x.raiz())) {
    if (tieneWmState(x, h)) {
      clientes.push_back(h);
      hayGestor = true;
      continue;
    }
    bool encontrado = false;
    // If frame F has no mark but its child C does, C is listed in place of F.
    for (xcb_window_t n : hijos(x, h)) {
      if (tieneWmState(x, n)) {
        clientes.push_back(n);
        hayGestor = encontrado = true;
        break;
      }
    }
    // Kept apart because it is returned only if no window at all is marked; once one is, the
    // unmarked ones are dropped.
    if (!encontrado) sinMarca.push_back(h);
  }
  return hayGestor ? clientes : sinMarca;
}

enum class Tipo { capaCero, otraCapa, excluida };

// Only the first type counts, as windows list theirs in order of preference. A window with no type
// is treated as a normal one.
Tipo tipoVentana(const ConexionX& x, xcb_window_t w) {
  const auto& a = x.atomos();
  auto tipos = x.cardinales(w, a.netWmWindowType, XCB_ATOM_ATOM);
  if (tipos.empty()) return Tipo::capaCero;
  const xcb_atom_t t = tipos.front();
  if (t == a.tipoNormal || t == a.tipoDialogo || t == a.tipoUtilidad) return Tipo::capaCero;
  // These types have no interned atom here, so they are compared by name, at the cost of a round
  // trip for the less common windows.
  const std::string nombre = x.nombreAtomo(t);
  for (const char* fuera :
       {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"}) {
    if (nombre == fuera) return Tipo::excluida;
  }
  return Tipo::otraCapa;
}

std::optional<VentanaCompartible> leerVentana(const ConexionX& x, xcb_window_t w, bool soloEnPantalla) {
  xcb_connection_t* c = x.c();
  const auto& a = x.atomos();
  // The three requests go out before the first wait, so each window costs one round trip here
  // instead of three.
  auto atrCk = xcb_get_window_attributes(c, w);
  auto geoCk = xcb_get_geometry(c, w);
  // Geometry is relative to the parent, often a frame, so the window's own corner is translated to
  // root coordinates.
  auto trCk = xcb_translate_coordinates(c, w, x.raiz(), 0, 0);
  Respuesta<xcb_get_window_attributes_reply_t> atr(xcb_get_window_attributes_reply(c, atrCk, nullptr));
  Respuesta<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, geoCk, nullptr));
  Respuesta<xcb_translate_coordinates_reply_t> tr(xcb_translate_coordinates_reply(c, trCk, nullptr));
  if (!atr || !geo || !tr) return std::nullopt;  // gone while we listed
  // Override-redirect windows, such as menus and tooltips, bypass the window manager, and
  // input-only windows have no pixels.
  if (atr->override_redirect != 0 || atr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return std::nullopt;
  const Tipo tipo = tipoVentana(x, w);
  if (tipo == Tipo::excluida) return std::nullopt;

  VentanaCompartible v;
  v.id = w;
  v.x = tr->dst_x;
  v.y = tr->dst_y;
  v.ancho = geo->width;
  v.alto = geo->height;
  v.capa = tipo == Tipo::capaCero ? 0 : 1;
  bool oculta = false;
  for (std::uint32_t e : x.cardinales(w, a.netWmState, XCB_ATOM_ATOM)) {
    if (e == a.netWmStateHidden) oculta = true;
    if (e == a.netWmStateSkipTaskbar) v.saltarBarra = true;
  }
  // Some window managers keep a minimised window mapped and only flag it hidden, so the map state
  // is not enough.
  v.enPantalla = atr->map_state == XCB_MAP_STATE_VIEWABLE && !oculta;
  if (soloEnPantalla && !v.enPantalla) return std::nullopt;

  v.titulo = x.texto(w, a.netWmName, a.utf8String);
  if (!v.titulo) v.titulo = x.texto(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  auto pid = x.cardinales(w, a.netWmPid, XCB_ATOM_CARDINAL);
  // The client's own claim comes first; the server is asked only when it is missing.
  v.pid = !pid.empty() ? static_cast<pid_t>(pid.front()) : pidPorXRes(x, w);
  std::string instancia;
  std::string clase;
  if (auto wmClass = x.texto(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
    // Two NUL-terminated strings: instance, then class.
    const auto cero = wmClass->find('\0');
    // \"visor\\0Visor\\0\" gives instance \"visor\" and class \"Visor\". With no NUL the whole
    // text is the instance and the class stays empty.
    instancia = wmClass->substr(0, cero);
    if (cero != std::string::npos) {
      clase = wmClass->substr(cero + 1);
      if (const auto fin = clase.find('\0'); fin != std::string::npos) clase.resize(fin);
    }
  }
  v.aplicacion = aplicacionDeProceso(v.pid);
  if (v.aplicacion.empty()) v.aplicacion = instancia;
  v.nombreAplicacion = !clase.empty() ? clase : v.aplicacion;
  return v;
}

}  // namespace

std::expected<ContenidoCompartible, ErrorPantalla> leerContenidoCompartible(bool soloEnPantalla) {
  auto x = ConexionX::abrir();
  if (!x) return std::unexpected(x.error());
  ContenidoCompartible contenido;
  contenido.pantallas = leerPantallas(**x);
  const pid_t propio = getpid();
  for (xcb_window_t w : ventanasCliente(**x)) {
    auto v = leerVentana(**x, w, soloEnPantalla);
    if (!v) continue;
    // Each application is listed once, with the name and pid of its lowest qualifying window. Our
    // own windows and those on another layer add no application but still appear among the
    // windows. This must run before v is moved from below.
    if (v->capa == 0 && !v->saltarBarra && v->pid != propio && !v->aplicacion.empty() &&
        std::none_of(contenido.aplicaciones.begin(), contenido.aplicaciones.end(),
                     [&](const auto& a) { return a.id == v->aplicacion; })) {
      contenido.aplicaciones.push_back({v->aplicacion, v->nombreAplicacion, v->pid});
    }
    contenido.ventanas.push_back(std::move(*v));
  }
  // On a broken connection the replies come back null and read as empty lists, so without this
  // check a lost server would look like a screen with no windows.
  if ((*x)->rota()) return std::unexpected(ErrorPantalla::conexionPerdida);
  return contenido;
}

std::expected<ContenidoCompartible, ErrorPantalla> pedirContenidoCompartible(bool soloEnPantalla, double limite,
                                                                             PeticionContenido peticion) {
  if (!peticion) peticion = leerContenidoCompartible;
  // The worker owns the shared slot with us; whichever of the two ends last
  // frees it, so a request that answers after we gave up writes into a slot
  // nobody reads any more.
  struct Ranura {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::expected<ContenidoCompartible, ErrorPantalla>> resultado;
  };
  auto ranura = std::make_shared<Ranura>();
  try {
    std::thread([ranura, peticion = std::move(peticion), soloEnPantalla] {
      // Runs without the lock. The waiter must retake the mutex to return, so holding it here
      // would defeat the deadline.
      auto r = peticion(soloEnPantalla);
      std::lock_guard l(ranura->m);
      ranura->resultado = std::move(r);
      ranura->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::unexpected(ErrorPantalla::sinRecursos);
  }
  std::unique_lock l(ranura->m);
  // Zero, negative and NaN limits become 0. The cap of an hour keeps a huge or infinite limit from
  // overflowing the conversion to nanoseconds.
  const double segundos = limite > 0 ? std::min(limite, 3600.0) : 0.0;
  const auto plazo = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(segundos));
  // The predicate is tested before sleeping, so an answer already in the slot counts even with a
  // limit of 0, and a spurious wake-up does not end the wait.
  if (!ranura->cv.wait_until(l, plazo, [&] { return ranura->resultado.has_value(); })) {
    return std::unexpected(ErrorPantalla::tiempoAgotado);
  }
  return std::move(*ranura->resultado);
}

std::expected<void, ErrorPantalla> comprobarAccesoPantalla(bool necesitaVentanas) {
  auto x = ConexionX::abrir();
  if (!x) return std::unexpected(x.error());
  if (!(*x)->shm()) return std::unexpected(ErrorPantalla::sinMemoriaCompartida);
  // Composite matters only for capturing single windows; whole-display capture passes without it.
  if (necesitaVentanas && !(*x)->composite()) return std::unexpected(ErrorPantalla::sinComposite);
  return {};
}

}  // namespace travia::plataforma
