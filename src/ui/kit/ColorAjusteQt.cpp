#include "ui/kit/ColorAjusteQt.h"

#include "foundation/ColorCaptura.h"

namespace travia {

QColor colorDe(std::uint32_t argb) {
  const auto c = ColorCaptura::componentes(argb);
  return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                          static_cast<float>(c.a));
}

std::uint32_t uintDe(const QColor& color) {
  if (!color.isValid()) return 0xFFFFFFFFu;
  // toRgb() would clamp an extended-range colour; its own components are
  // already sRGB, and the conversion clamps them the designed way.
  const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  return ColorCaptura::desde(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

}  // namespace travia
