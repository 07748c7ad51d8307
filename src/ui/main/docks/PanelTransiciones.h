#pragma once

#include "ui/kit/Panel.h"

class QComboBox;

namespace travia {

class CampoNumero;
struct ContextoVentana;

// The transitions dock: the transition and duration of scene changes, both
// kept in the profile, which the engine saves at once. The dock keeps
// nothing of its own and follows the profile when it changes.
// Thread: main thread.
class PanelTransiciones : public Panel {
  Q_OBJECT

 public:
  PanelTransiciones(ContextoVentana& contexto, QWidget* padre = nullptr);

  QComboBox* tipo() const { return tipo_; }
  // In milliseconds, read and shown as the interface writes numbers.
  CampoNumero* duracion() const { return duracion_; }

  // Shows the profile's transition and duration.
  void actualizar();

 private:
  void fijarDuracion(double ms);

  ContextoVentana& contexto_;
  QComboBox* tipo_;
  CampoNumero* duracion_;
  bool cargando_ = false;
};

}  // namespace travia
