#pragma once

// The fixed-point renderer of the layer stacks described by PlanRapido.
// Every row of a tile is built once in a 16-bit working row (8.7 fixed
// point: a byte b is b·128) that stays in the first-level cache: each layer
// is read and blended into it, and the row is stored as BGRA or, two rows at
// a time, as NV12. Where a BGRA frame shows a buffer's bytes as they are,
// they are copied instead, which is what the working row would give back. A pixel's value depends only on the pixel, never on the
// tile or thread that draws it. The plain loops below are compiled twice,
// for the baseline x86-64 and for AVX2, and being integer arithmetic give the
// same bytes either way.

#include <cstdint>

#include "platform/image/Nodo.h"
#include "platform/image/PlanRapido.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma::rapido {

// True when the processor runs the AVX2 form.
bool hayAvx2();

// Buffer rows fila0 … fila0 + alto − 1, columns x … x + ancho − 1, of a
// buffer whose picture is `plan` (NV12: fila0 and alto even, or alto reaching
// the last row). With `nv12`, the same part of that NV12 frame is converted
// from the BGRA bytes as they are stored (x even too). `avx2` is honoured
// only when the processor has it.
// Thread: any thread; the plan is only read.
void tesela(const PlanRapido& plan, BufferPixeles& buffer, BufferPixeles* nv12, int x, int ancho, int fila0, int alto,
            bool avx2, Arena& a);

}  // namespace travia::plataforma::rapido
