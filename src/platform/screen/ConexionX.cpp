/*
 * Opens an XCB connection and records what the server offers: the root window's geometry, the
 * atoms used for properties, and which extensions are usable. All of this is filled in while
 * opening, and the accessors then just read it. The property helpers each wait for a reply and
 * turn a missing or mismatched one into an empty result, so callers need no XCB error handling.
 * The object owns the connection and closes it when destroyed.
 */
#include "platform/screen/ConexionX.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/env/Entorno.h"

namespace travia::plataforma::x11 {

void LiberarC::operator()(void* p) const noexcept { std::free(p); }

namespace {

// A failed request gives the null atom, which the property helpers treat as a missing property, so
// one lost atom does not stop the connection from opening.
xcb_atom_t internar(xcb_connection_t* c, xcb_intern_atom_cookie_t ck) {
  Respuesta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, ck, nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::expected<std::unique_ptr<ConexionX>, ErrorPantalla> ConexionX::abrir(const std::string& nombre) {
  std::string display = nombre;
  if (display.empty()) display = Entorno::leer("DISPLAY").value_or("");
  // Without a display name XCB would fall back to its own guess; an empty
  // DISPLAY means there is no X session to capture.
  if (display.empty()) return std::unexpected(ErrorPantalla::sinServidorX);
  // Filled by xcb_connect with the screen number in the display name: \":0.1\" gives 1.
  int pantalla = 0;
  xcb_connection_t* c = nullptr;
  {
    // Connecting reads the authority file through libXau, whose file-name
    // buffer is one static for the whole process: our streams and listings
    // connect one at a time.
    static std::mutex conectando;
    std::lock_guard l(conectando);
    c = xcb_connect(display.c_str(), &pantalla);
  }
  // XCB reports a failed connection through an error object rather than null, and that object must
  // be released with xcb_disconnect as well.
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    if (c != nullptr) xcb_disconnect(c);
    return std::unexpected(ErrorPantalla::sinServidorX);
  }
  std::unique_ptr<ConexionX> x(new ConexionX());
  // From here the object owns the connection, so an early return closes it through the destructor.
  x->c_ = c;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Screens form a linked walk, not an array. If the number is past the last one, rem reaches 0
  // and there is no root to read.
  for (int i = 0; i < pantalla && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return std::unexpected(ErrorPantalla::sinServidorX);
  x->raiz_ = it.data->root;
  x->anchoRaiz_ = it.data->width_in_pixels;
  x->altoRaiz_ = it.data->height_in_pixels;
  x->profundidad_ = it.data->root_depth;

  // Ask everything at once, then collect the answers: one round trip, not twenty.
  const char* nombres[] = {"_NET_CLIENT_LIST_STACKING",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_PID",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY",
                           "WM_STATE",
                           "EDID"};
  constexpr std::size_t n = sizeof(nombres) / sizeof(nombres[0]);
  xcb_intern_atom_cookie_t ck[n];
  for (std::size_t i = 0; i < n; ++i) {
    // The 0 asks the server to create a name it does not know yet, so a valid atom does not prove
    // that a window manager uses it.
    ck[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nombres[i])), nombres[i]);
  }
  // Runs parallel to nombres: entry i receives the atom of name i. A new name needs its
  // destination at the same position, or the atoms after it land in the wrong fields.
  xcb_atom_t* destino[n] = {&x->atomos_.netClientListStacking,
                            &x->atomos_.netWmName,
                            &x->atomos_.utf8String,
                            &x->atomos_.netWmPid,
                            &x->atomos_.netWmState,
                            &x->atomos_.netWmStateHidden,
                            &x->atomos_.netWmStateSkipTaskbar,
                            &x->atomos_.netWmWindowType,
                            &x->atomos_.tipoNormal,
                            &x->atomos_.tipoDialogo,
                            &x->atomos_.tipoUtilidad,
                            &x->atomos_.wmState,
                            &x->atomos_.edid};
  auto shmCk = xcb_shm_query_version(c);
  auto compCk = xcb_composite_query_version(c, 0, 4);
  auto fixCk = xcb_xfixes_query_version(c, 4, 0);
  auto damCk = xcb_damage_query_version(c, 1, 1);
  auto rrCk = xcb_randr_query_version(c, 1, 5);
  for (std::size_t i = 0; i < n; ++i) *destino[i] = internar(c, ck[i]);

  const auto* extShm = xcb_get_extension_data(c, &xcb_shm_id);
  const auto* extComp = xcb_get_extension_data(c, &xcb_composite_id);
  const auto* extFix = xcb_get_extension_data(c, &xcb_xfixes_id);
  const auto* extDam = xcb_get_extension_data(c, &xcb_damage_id);
  const auto* extRr = xcb_get_extension_data(c, &xcb_randr_id);
  const auto* extRes = xcb_get_extension_data(c, &xcb_res_id);
  Respuesta<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, shmCk, nullptr));
  Respuesta<xcb_composite_query_version_reply_t> comp(xcb_composite_query_version_reply(c, compCk, nullptr));
  Respuesta<xcb_xfixes_query_version_reply_t> fix(xcb_xfixes_query_version_reply(c, fixCk, nullptr));
  Respuesta<xcb_damage_query_version_reply_t> dam(xcb_damage_query_version_reply(c, damCk, nullptr));
  Respuesta<xcb_randr_query_version_reply_t> rr(xcb_randr_query_version_reply(c, rrCk, nullptr));
  x->shm_ = extShm && extShm->present && shm;
  // Version 0.2 or later: 0.1 fails, 0.2 and 1.0 pass.
  x->composite_ = extComp && extComp->present && comp && (comp->major_version > 0 || comp->minor_version >= 2);
  x->xfixes_ = extFix && extFix->present && fix && fix->major_version >= 2;
  x->damage_ = extDam && extDam->present && dam;
  // Monitor queries arrived with RandR 1.5, so 1.4 fails while 1.5 and 2.0 pass.
  x->randr15_ = extRr && extRr->present && rr && (rr->major_version > 1 || rr->minor_version >= 5);
  x->xres_ = extRes && extRes->present;
  // The server assigns extension event codes at run time, so the base is kept for telling Damage
  // events from others.
  if (x->damage_) x->eventoDamage_ = extDam->first_event;
  return x;
}

ConexionX::~ConexionX() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

std::optional<std::string> ConexionX::texto(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo) const {
  if (prop == XCB_ATOM_NONE) return std::nullopt;
  // Titles are short; 64 KiB bounds what a hostile client can make us copy.
  Respuesta<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, prop, tipo, 0, 16384), nullptr));
  // When the stored type differs, the server answers with the real type and no data, so a reply
  // alone does not mean the property matched.
  if (!r || r->type != tipo || r->format != 8) return std::nullopt;
  const int largo = xcb_get_property_value_length(r.get());
  // Built from the length, not up to the first NUL: WM_CLASS holds two strings separated by one,
  // and its reader needs both.
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(largo));
}

// An empty vector means absent, of another kind or truly empty; callers cannot tell these apart.
// The limit is 65536 four-byte units, 256 KiB.
std::vector<std::uint32_t> ConexionX::cardinales(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo) const {
  std::vector<std::uint32_t> v;
  if (prop == XCB_ATOM_NONE) return v;
  Respuesta<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, prop, tipo, 0, 65536), nullptr));
  if (!r || r->type != tipo || r->format != 32) return v;
  const auto* p = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The length comes in bytes: 12 bytes make 3 values.
  v.assign(p, p + xcb_get_property_value_length(r.get()) / 4);
  return v;
}

std::string ConexionX::nombreAtomo(xcb_atom_t a) const {
  Respuesta<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
  if (!r) return {};
  // The name in the reply has no terminating NUL, so its length must be passed.
  return std::string(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

void ConexionX::sincronizar() const {
  // The focus itself is not used. The server handles a connection's requests in order, so this
  // answer can only come after the earlier ones were processed.
  Respuesta<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace travia::plataforma::x11
