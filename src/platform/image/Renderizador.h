#pragma once

#include "platform/image/Imagen.h"
#include "platform/image/PoolTrabajadores.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

struct OpcionesRender {
  // Threads taking part, the caller included; 0 = every thread of the pool.
  int hilos = 0;
  // Tile size in pixels; 0 = the default. NV12 rounds the height up to even.
  int anchoTesela = 0;
  int altoTesela = 0;
  // Null = PoolTrabajadores::compartido().
  PoolTrabajadores* pool = nullptr;
  // A stack of layers blended source-over renders in 16-bit fixed point,
  // within one step of the float path: solid fills and BGRA and NV12 buffers
  // (at integer offsets or scaled along the axes, cropped, faded) directly, any
  // other layer painted by the float nodes first. Set, every recipe takes
  // the float path.
  bool soloFlotante = false;
  // The fixed-point path and the conversion from BGRA to NV12 run their AVX2
  // form when the processor has it unless this is set; both forms give the
  // same bytes.
  bool sinAvx2 = false;
};

// Renders the (0, 0, w, h) part of the picture into the buffer synchronously.
// Every pixel of the buffer is written (transparent, or black in NV12, where
// the picture has nothing), so a recycled buffer never shows an older frame.
// BGRA stores premultiplied bytes; NV12 stores BT.709 video range whatever the
// buffer's tags say, as those are the tags the pools give it. The same recipe
// gives the same bytes with any tile size and thread count.
// Thread: any thread; both canvases render at once through the shared pool.
bool renderizar(const Imagen& imagen, BufferPixeles& buffer, const OpcionesRender& opciones = {});

// Renders into a BGRA frame and gives its NV12 conversion too: the bytes of
// renderizar followed by convertirBGRAaNV12, with each tile converted while
// it is still in the cache instead of the frame read back afterwards. False
// when the formats or sizes do not match.
bool renderizarYConvertir(const Imagen& imagen, BufferPixeles& bgra, BufferPixeles& nv12,
                          const OpcionesRender& opciones = {});

// Whether renderizar draws this picture into a buffer of that size on the
// fixed-point path.
bool tieneRutaRapida(const Imagen& imagen, int ancho, int alto);
// How many of its layers the float nodes paint on that path (−1 when the
// whole picture takes the float path), for the benchmarks and the tests.
int capasPorFlotantes(const Imagen& imagen, int ancho, int alto);

// Converts an already rendered BGRA frame to NV12 of the same size, reading
// the BGRA bytes once. False when the formats or sizes do not match.
bool convertirBGRAaNV12(const BufferPixeles& bgra, BufferPixeles& nv12, const OpcionesRender& opciones = {});

}  // namespace travia::plataforma
