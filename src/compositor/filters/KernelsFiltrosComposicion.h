#pragma once

#include <memory>

#include "platform/image/Kernel.h"

namespace travia {

// The filters' per-pixel kernels, registered with the engine on first use.
// Every colour kernel takes and gives premultiplied pixels; where a formula
// works on straight colour the kernel un-premultiplies and premultiplies
// again itself.
// Thread: any thread.
namespace KernelsFiltrosComposicion {

// General kernel over (input); arguments: key chroma (Cr, Cb), similarity,
// smoothness, spill, opacity, colour adjust (factor, offset, exponent).
// Reads the pixel and four neighbours; the region of interest grows 2 px.
const std::shared_ptr<const plataforma::KernelGeneral>& claveCroma();
// (input); key r, g, b, similarity, smoothness, opacity, colour adjust ×3.
const std::shared_ptr<const plataforma::KernelColor>& claveColor();
// (input); luma min, min smoothing, max, max smoothing.
const std::shared_ptr<const plataforma::KernelColor>& claveLuma();
// (input); the six four-component vectors p, h0, h1, h2, mul, suma.
const std::shared_ptr<const plataforma::KernelColor>& correccionColor();
// (input, fitted mask); tint r, g, b, opacity, mode 0…4.
const std::shared_ptr<const plataforma::KernelColor>& mascara();
// (input, graded); amount, keep-original-alpha flag.
const std::shared_ptr<const plataforma::KernelColor>& mezclaCantidad();

}  // namespace KernelsFiltrosComposicion

}  // namespace travia
