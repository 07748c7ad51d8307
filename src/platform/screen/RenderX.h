#pragma once

// Internal to the screen area.

#include <xcb/render.h>

#include <memory>

#include "platform/screen/ConexionX.h"

namespace travia::plataforma::x11 {

// Copies a rectangle of the root, child windows included, into a 32-bit
// pixmap with the alpha channel filled: the server turns the depth-24 screen
// into opaque BGRA as it copies, so a grab of the pixmap needs no pass over
// its pixels afterwards.
// Thread: the stream's thread.
class CopiaOpacaX {
 public:
  // Nothing when RENDER or a 32-bit ARGB format is missing, or the root is
  // not a 24-bit TrueColor screen.
  static std::unique_ptr<CopiaOpacaX> crear(const ConexionX& x, int ancho, int alto);
  ~CopiaOpacaX();
  CopiaOpacaX(const CopiaOpacaX&) = delete;
  CopiaOpacaX& operator=(const CopiaOpacaX&) = delete;

  // Queues the copy of the root rectangle at (x, y); requests that follow see it done.
  void copiar(int x, int y);
  xcb_pixmap_t pixmap() const noexcept { return pixmap_; }

 private:
  explicit CopiaOpacaX(const ConexionX& x) : x_(x) {}
  const ConexionX& x_;
  int ancho_ = 0;
  int alto_ = 0;
  xcb_pixmap_t pixmap_ = 0;
  xcb_render_picture_t origen_ = 0;
  xcb_render_picture_t destino_ = 0;
};

}  // namespace travia::plataforma::x11
