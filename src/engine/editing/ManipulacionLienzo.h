#pragma once

#include <memory>

#include "foundation/Orientacion.h"
#include "foundation/Punto.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class ElementoEscena;
class ElementosMotor;
class EscenasMotor;
class SeleccionMotor;
struct ObjetosVivos;

// Direct manipulation on a canvas: what a click, an arrow key, the delete key
// and the end of a drag do to the edited scene. Points and distances are
// canvas pixels from the top-left corner, y down.
// Thread: main queue (checked in debug builds).
class ManipulacionLienzo {
 public:
  struct Contexto {
    const ObjetosVivos& vivos;
    const EscenasMotor& escenas;
    ElementosMotor& elementos;
    SeleccionMotor& seleccion;
  };

  explicit ManipulacionLienzo(Contexto contexto);

  std::shared_ptr<ElementoEscena> elementoSeleccionadoRender(Orientacion o) const;
  // Selects the topmost visible, unlocked element of the edited scene under
  // the point, or clears the selection.
  void seleccionarEnLienzo(Orientacion o, Punto punto);
  void moverSeleccionado(Orientacion o, double dx, double dy);
  void quitarSeleccionado(Orientacion o);
  // After a drag that changed the live item directly: into the document.
  void guardarTransformacionSeleccionada(Orientacion o);

 private:
  Contexto c_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
