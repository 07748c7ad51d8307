#pragma once

// Internal to the screen area: pixel work on the grabs, before a frame
// leaves the stream's thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen/ConexionX.h"

namespace travia::plataforma::x11 {

// A view of BGRA rows, row 0 at the top.
struct VistaBGRA {
  std::uint8_t* datos = nullptr;
  std::size_t paso = 0;
  int ancho = 0;
  int alto = 0;
  std::uint8_t* fila(int y) const { return datos + static_cast<std::size_t>(y) * paso; }
};

// The pointer as XFixes reports it: position in root pixels, hot spot and
// premultiplied ARGB pixels. The pixels are fetched again only when the
// serial changes.
struct CursorX {
  int x = 0;
  int y = 0;
  int xHot = 0;
  int yHot = 0;
  int ancho = 0;
  int alto = 0;
  std::uint32_t serie = 0;
  std::vector<std::uint32_t> pixeles;
  bool valido = false;
};

// Refreshes `cursor`; false when XFixes is missing or the server did not answer.
bool leerCursor(const ConexionX& x, CursorX& cursor);

// Draws the cursor over the picture; (origenX, origenY) is the root position
// of the picture's top-left pixel.
void dibujarCursor(const VistaBGRA& destino, const CursorX& cursor, int origenX, int origenY);

// A depth-24 grab leaves the fourth byte undefined; the frames promise 255.
void forzarOpaco(const VistaBGRA& v);

// Copies a w×h block. `sobre`: source-over of premultiplied pixels instead
// of a plain copy (windows with an alpha channel).
void copiarBloque(const std::uint8_t* origen, std::size_t pasoOrigen, const VistaBGRA& destino, int dx, int dy, int w,
                  int h, bool sobre);

// Scales `origen` down into the top-left of `destino` by `factor` (≤ 1),
// nearest sample; returns the scaled size.
void reducir(const std::uint8_t* origen, std::size_t pasoOrigen, int w, int h, const VistaBGRA& destino, double factor,
             int& wOut, int& hOut);

void rellenar(const VistaBGRA& v, int x, int y, int w, int h, std::uint32_t bgra);

}  // namespace travia::plataforma::x11
