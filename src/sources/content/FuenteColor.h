#pragma once

#include <string>

#include "sources/FuenteCapturaBase.h"

namespace travia {

// A plain rectangle of one colour ("fuente_color"): `color` (0xAARRGGBB) over
// `ancho` × `alto` pixels, each rounded half away from zero and kept within
// 1…16384. The picture exists as soon as the constructor returns and is made
// again on every settings change.
// Thread: constructed and given settings on the main thread; the picture is
// read from render threads through the base class.
class FuenteColor : public FuenteCapturaBase {
 public:
  FuenteColor(std::string tipo, const DiccionarioAjustes& ajustes);

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void generar();
};

}  // namespace travia
