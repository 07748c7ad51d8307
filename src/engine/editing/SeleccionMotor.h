#pragma once

#include <functional>
#include <map>
#include <optional>

#include "engine/AspectosMotor.h"
#include "foundation/Orientacion.h"
#include "foundation/Uuid.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class DocumentosMotor;

// The canvas the interface edits and each canvas's selected element. A
// change is announced through `notificar`; setting the value already held
// announces nothing.
// Thread: main queue (checked in debug builds).
class SeleccionMotor {
 public:
  SeleccionMotor(const DocumentosMotor& documentos, std::function<void(Aspectos)> notificar);

  Orientacion lienzoEditado() const;
  void establecerLienzoEditado(Orientacion o);
  std::optional<Uuid> seleccion(Orientacion o) const;
  void establecerSeleccion(Orientacion o, std::optional<Uuid> elemento);
  // Clears the selection of every canvas that has that element selected.
  void olvidar(const Uuid& elemento);
  // A selection whose element left with its scene points at nothing.
  void olvidarPerdidas();

 private:
  const DocumentosMotor& documentos_;
  std::function<void(Aspectos)> notificar_;
  Orientacion lienzoEditado_ = Orientacion::horizontal;
  std::map<Orientacion, Uuid> seleccion_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
