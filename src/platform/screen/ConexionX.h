#pragma once

// Internal to the screen area: the only header above XCB. Nothing outside
// src/platform/screen includes it.

#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/ErrorPantalla.h"

namespace travia::plataforma::x11 {

// Frees what XCB hands out with malloc.
struct LiberarC {
  void operator()(void* p) const noexcept;
};
template <typename T>
using Respuesta = std::unique_ptr<T, LiberarC>;

// Atoms the listing and the streams ask for, interned once per connection.
struct Atomos {
  xcb_atom_t netClientListStacking = 0;
  xcb_atom_t netWmName = 0;
  xcb_atom_t utf8String = 0;
  xcb_atom_t netWmPid = 0;
  xcb_atom_t netWmState = 0;
  xcb_atom_t netWmStateHidden = 0;
  xcb_atom_t netWmStateSkipTaskbar = 0;
  xcb_atom_t netWmWindowType = 0;
  xcb_atom_t tipoNormal = 0;
  xcb_atom_t tipoDialogo = 0;
  xcb_atom_t tipoUtilidad = 0;
  xcb_atom_t wmState = 0;
  xcb_atom_t edid = 0;
};

// One XCB connection with what this area needs to know about the server.
// Thread: one thread at a time (each stream and each listing opens its own).
class ConexionX {
 public:
  // `nombre` empty: DISPLAY from the environment snapshot.
  static std::expected<std::unique_ptr<ConexionX>, ErrorPantalla> abrir(const std::string& nombre = {});
  ~ConexionX();
  ConexionX(const ConexionX&) = delete;
  ConexionX& operator=(const ConexionX&) = delete;

  xcb_connection_t* c() const noexcept { return c_; }
  xcb_window_t raiz() const noexcept { return raiz_; }
  int anchoRaiz() const noexcept { return anchoRaiz_; }
  int altoRaiz() const noexcept { return altoRaiz_; }
  std::uint8_t profundidadRaiz() const noexcept { return profundidad_; }
  const Atomos& atomos() const noexcept { return atomos_; }
  bool shm() const noexcept { return shm_; }
  bool composite() const noexcept { return composite_; }
  bool xfixes() const noexcept { return xfixes_; }
  bool damage() const noexcept { return damage_; }
  bool randr15() const noexcept { return randr15_; }
  bool xres() const noexcept { return xres_; }
  std::uint8_t primerEventoDamage() const noexcept { return eventoDamage_; }
  bool rota() const noexcept { return xcb_connection_has_error(c_) != 0; }

  // Property helpers; nothing when the property is missing or of another kind.
  std::optional<std::string> texto(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo) const;
  std::vector<std::uint32_t> cardinales(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo) const;
  std::string nombreAtomo(xcb_atom_t a) const;

  // A round trip: every request sent before it has been handled by the server.
  void sincronizar() const;

 private:
  ConexionX() = default;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t raiz_ = 0;
  int anchoRaiz_ = 0;
  int altoRaiz_ = 0;
  std::uint8_t profundidad_ = 0;
  Atomos atomos_;
  bool shm_ = false;
  bool composite_ = false;
  bool xfixes_ = false;
  bool damage_ = false;
  bool randr15_ = false;
  bool xres_ = false;
  std::uint8_t eventoDamage_ = 0;
};

}  // namespace travia::plataforma::x11
