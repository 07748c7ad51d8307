#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "engine/AspectosMotor.h"
#include "foundation/Senal.h"

namespace travia {

class MotorTravia;

// Turns the engine's change notifications and the language service's change
// into Qt signals. The engine already posts them to the main queue coalesced,
// so each arrives here once per burst with every aspect it touched.
// Thread: main thread.
class PuenteMotor : public QObject {
  Q_OBJECT

 public:
  explicit PuenteMotor(const std::shared_ptr<MotorTravia>& motor, QObject* padre = nullptr);

 signals:
  void cambiado(travia::Aspectos aspectos, quint64 version);
  void idiomaCambiado();

 private:
  Conexion cambios_;
  Conexion idioma_;
};

}  // namespace travia
