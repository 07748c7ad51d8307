#pragma once

#include <QColor>

#include <cstdint>

namespace travia {

// A stored colour (0xAARRGGBB, sRGB bytes) as a Qt colour and back. Every
// byte survives the round trip, so opening a colour picker and accepting it
// unchanged never drifts a saved colour.
// Thread: any thread (pure functions).
QColor colorDe(std::uint32_t argb);
// HSV, HSL and CMYK colours are converted to sRGB first; an extended-range
// colour keeps its out-of-range components, which become 0 or 255. An
// invalid colour (what a cancelled picker gives) reads as opaque white.
std::uint32_t uintDe(const QColor& color);

}  // namespace travia
