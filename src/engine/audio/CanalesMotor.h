#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/documents/Coleccion.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class CanalAudioMezcla;
class DocumentosMotor;
class MezcladorAudio;

// The mixer strips the window shows and the write-back of a strip's values
// into the document that stores them: the profile for the global channels,
// the collection for a source's.
// Thread: main queue (checked in debug builds).
class CanalesMotor {
 public:
  CanalesMotor(DocumentosMotor& documentos, MezcladorAudio& mezclador);

  // Global channels first, then by name.
  std::vector<std::shared_ptr<CanalAudioMezcla>> canalesVisibles() const;
  std::optional<DefinicionFuente> definicionDeCanal(const CanalAudioMezcla& canal) const;
  void guardarCanal(const CanalAudioMezcla& canal);

 private:
  DocumentosMotor& documentos_;
  MezcladorAudio& mezclador_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
