#pragma once

#include <optional>

#include "foundation/BloqueAudio.h"
#include "foundation/FuenteMedios.h"
#include "foundation/ValorAjuste.h"
#include "platform/image/Imagen.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia::pruebas {

// A source with sound and no picture whose blocks the test pushes by hand
// through the callback the mixer installed.
// Thread: emitir and the callback setters from any thread.
class FuenteAudioPrueba final : public pruebas::FuentePruebaBase {
 public:
  explicit FuenteAudioPrueba(DiccionarioAjustes ajustes = {});

  std::optional<plataforma::Imagen> imagenActual() override;
  bool tieneVideo() const override { return false; }

  // Delivers the block to the installed callback; false when there is none.
  bool emitir(const BloqueAudio& bloque) const;
};

}  // namespace travia::pruebas
