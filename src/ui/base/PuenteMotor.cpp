#include "ui/base/PuenteMotor.h"

#include <QPointer>

#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {

PuenteMotor::PuenteMotor(const std::shared_ptr<MotorTravia>& motor, QObject* padre) : QObject(padre) {
  QPointer<PuenteMotor> yo(this);
  cambios_ = motor->suscribirCambios([yo](Aspectos aspectos, std::uint64_t version) {
    if (yo) emit yo->cambiado(aspectos, version);
  });
  // The language may be set from any code on the main thread, even inside a
  // widget that the change rebuilds; the signal leaves that call first.
  idioma_ = Idioma::compartido().cambioActual().conectar([yo](IdiomaApp) {
    plataforma::ColaPrincipal::async([yo] {
      if (yo) emit yo->idiomaCambiado();
    });
  });
}

}  // namespace travia
