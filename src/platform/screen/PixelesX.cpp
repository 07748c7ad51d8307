/*
 * Reads the pointer image from the X server and works on 32-bit BGRA pixels in memory: blending,
 * copying, shrinking, filling and forcing opacity. Only the cursor read talks to the server; its
 * result stays in a caller-owned struct that the drawing step blends in later. Blending expects
 * premultiplied colour, and the drawing functions write straight into the view they are given.
 */
#include "platform/screen/PixelesX.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace travia::plataforma::x11 {

bool leerCursor(const ConexionX& x, CursorX& cursor) {
  if (!x.xfixes()) return false;
  Respuesta<xcb_xfixes_get_cursor_image_reply_t> r(
      xcb_xfixes_get_cursor_image_reply(x.c(), xcb_xfixes_get_cursor_image(x.c()), nullptr));
  if (!r) return false;
  cursor.x = r->x;
  cursor.y = r->y;
  cursor.xHot = r->xhot;
  cursor.yHot = r->yhot;
  // The position is refreshed on each call, but pixels are copied only when the serial or size
  // differs, so a mere move keeps the cached image.
  if (!cursor.valido || r->cursor_serial != cursor.serie || r->width != cursor.ancho || r->height != cursor.alto) {
    cursor.ancho = r->width;
    cursor.alto = r->height;
    cursor.serie = r->cursor_serial;
    const std::uint32_t* p = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    const auto n = static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(r.get()));
    cursor.pixeles.assign(p, p + std::min(n, static_cast<std::size_t>(cursor.ancho) * cursor.alto));
    // A short reply is padded with transparent pixels, so drawing can index the full width times
    // height.
    cursor.pixeles.resize(static_cast<std::size_t>(cursor.ancho) * cursor.alto, 0);
  }
  cursor.valido = true;
  return true;
}

namespace {

inline std::uint8_t sobreCanal(std::uint32_t s, std::uint32_t d, std::uint32_t inversaAlfa) {
  // s + d·(255 − a)/255, rounded; premultiplied inputs keep the sum ≤ 255.
  const std::uint32_t t = d * inversaAlfa + 128;
  // The shifts divide by 255 with rounding: s=100, d=200, inverse 127 gives t=25528, then 100, so
  // the result is 200.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, s + ((t + (t >> 8)) >> 8)));
}

inline void sobrePixel(const std::uint8_t* s, std::uint8_t* d) {
  const std::uint32_t a = s[3];
  if (a == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  // Only all-zero pixels are skipped; colour with zero alpha is still added to the destination.
  if (a == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0) return;
  const std::uint32_t inv = 255 - a;
  for (int k = 0; k < 4; ++k) d[k] = sobreCanal(s[k], d[k], inv);
}

}  // namespace

void dibujarCursor(const VistaBGRA& destino, const CursorX& cursor, int origenX, int origenY) {
  if (!cursor.valido) return;
  // The hotspot, not the image corner, sits at the pointer: x=300, hotspot 4 and origin 90 put the
  // left edge at 206.
  const int x0 = cursor.x - cursor.xHot - origenX;
  const int y0 = cursor.y - cursor.yHot - origenY;
  const int ya = std::max(0, -y0);
  const int yb = std::min(cursor.alto, destino.alto - y0);
  // With x0=-3 drawing starts at cursor column 3, which lands on destination column 0.
  const int xa = std::max(0, -x0);
  const int xb = std::min(cursor.ancho, destino.ancho - x0);
  for (int j = ya; j < yb; ++j) {
    std::uint8_t* d = destino.fila(y0 + j) + 4 * static_cast<std::size_t>(x0);
    const std::uint32_t* s = cursor.pixeles.data() + static_cast<std::size_t>(j) * cursor.ancho;
    for (int i = xa; i < xb; ++i) {
      // ARGB in a 32-bit word is B, G, R, A in memory on this (little-endian) host.
      std::uint8_t px[4];
      std::memcpy(px, &s[i], 4);
      sobrePixel(px, d + 4 * i);
    }
  }
}

void forzarOpaco(const VistaBGRA& v) {
  for (int y = 0; y < v.alto; ++y) {
    auto* p = reinterpret_cast<std::uint32_t*>(v.fila(y));
    for (int i = 0; i < v.ancho; ++i) p[i] |= 0xFF000000u;
  }
}

// Nothing is clipped here: the caller must keep the block inside both images.
void copiarBloque(const std::uint8_t* origen, std::size_t pasoOrigen, const VistaBGRA& destino, int dx, int dy, int w,
                  int h, bool sobre) {
  for (int j = 0; j < h; ++j) {
    const std::uint8_t* s = origen + static_cast<std::size_t>(j) * pasoOrigen;
    std::uint8_t* d = destino.fila(dy + j) + 4 * static_cast<std::size_t>(dx);
    if (!sobre) {
      std::memcpy(d, s, 4 * static_cast<std::size_t>(w));
      continue;
    }
    for (int i = 0; i < w; ++i) sobrePixel(s + 4 * i, d + 4 * i);
  }
}

void reducir(const std::uint8_t* origen, std::size_t pasoOrigen, int w, int h, const VistaBGRA& destino, double factor,
             int& wOut, int& hOut) {
  wOut = std::clamp(static_cast<int>(std::lround(w * factor)), 1, destino.ancho);
  hOut = std::clamp(static_cast<int>(std::lround(h * factor)), 1, destino.alto);
  for (int j = 0; j < hOut; ++j) {
    // Samples the nearest source pixel at each output pixel's centre. Height 3 at factor 0.5
    // rounds to 2 rows; row 1 maps to 3, which the clamp brings back to 2.
    const int sy = std::min(h - 1, static_cast<int>((j + 0.5) / factor));
    const auto* s = reinterpret_cast<const std::uint32_t*>(origen + static_cast<std::size_t>(sy) * pasoOrigen);
    auto* d = reinterpret_cast<std::uint32_t*>(destino.fila(j));
    for (int i = 0; i < wOut; ++i) d[i] = s[std::min(w - 1, static_cast<int>((i + 0.5) / factor))];
  }
}

void rellenar(const VistaBGRA& v, int x, int y, int w, int h, std::uint32_t bgra) {
  // Rows are clipped to the view: y=-5 with h=20 fills rows 0 to 14.
  for (int j = std::max(0, y); j < std::min(v.alto, y + h); ++j) {
    auto* p = reinterpret_cast<std::uint32_t*>(v.fila(j));
    std::fill(p + std::max(0, x), p + std::min(v.ancho, x + w), bgra);
  }
}

}  // namespace travia::plataforma::x11
