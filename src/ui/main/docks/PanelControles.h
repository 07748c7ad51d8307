#pragma once

#include <optional>

#include "ui/base/Costuras.h"
#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;
struct Perfil;
class BotonDJ;

// The operator's main switches: streaming (asking first when the profile's
// options say so), recording and its pause, studio mode and settings. The
// recording buttons never ask. Texts and lit states follow the engine.
// Thread: main thread.
class PanelControles : public Panel {
  Q_OBJECT

 public:
  PanelControles(ContextoVentana& contexto, QWidget* padre = nullptr);

  // The confirmation starting ("iniciar") or stopping streaming asks.
  static Pregunta confirmacion(bool iniciar, const Perfil& perfil);

  void actualizar();

  BotonDJ* transmision() const { return transmision_; }
  BotonDJ* grabacion() const { return grabacion_; }
  BotonDJ* pausa() const { return pausa_; }
  BotonDJ* modoEstudio() const { return modoEstudio_; }
  BotonDJ* ajustes() const { return ajustes_; }

 private:
  void alPulsarTransmision();

  ContextoVentana& contexto_;
  BotonDJ* transmision_;
  BotonDJ* grabacion_;
  BotonDJ* pausa_;
  BotonDJ* modoEstudio_;
  BotonDJ* ajustes_;
};

}  // namespace travia
