#pragma once

#include <mutex>
#include <optional>

#include "foundation/BloqueAudio.h"
#include "foundation/FuenteMedios.h"
#include "foundation/ValorAjuste.h"
#include "platform/image/Imagen.h"

namespace travia::prueba {

// A source with sound and no picture whose blocks the test pushes by hand
// through the callback the mixer installed.
// Thread: emitir and the callback setters from any thread.
class FuenteAudioPrueba final : public FuenteMedios {
 public:
  explicit FuenteAudioPrueba(DiccionarioAjustes ajustes = {});

  Tamano tamanoNativo() const override { return {}; }
  std::optional<plataforma::Imagen> imagenActual() override;
  bool tieneVideo() const override { return false; }
  bool tieneAudio() const override { return true; }
  ManejadorAudioFuente alAudio() const override;
  void establecerAlAudio(ManejadorAudioFuente manejador) override;
  DiccionarioAjustes ajustes() const override;
  void establecerAjustes(DiccionarioAjustes ajustes) override;
  void iniciar() override {}
  void detener() override {}

  // Delivers the block to the installed callback; false when there is none.
  bool emitir(const BloqueAudio& bloque) const;

 private:
  mutable std::mutex mutex_;
  ManejadorAudioFuente alAudio_;
  DiccionarioAjustes ajustes_;
};

}  // namespace travia::prueba
