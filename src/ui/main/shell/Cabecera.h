#pragma once

#include <QWidget>

#include <string>

#include "engine/AspectosMotor.h"

class QLabel;
class QToolButton;

namespace travia {

struct ContextoVentana;
class Pildora;
class RotuloLineas;

// Seconds as hours, minutes and seconds, "%02d:%02d:%02d", the hours not
// wrapped at a day; negative, NaN and beyond-range inputs are held to 0 and
// to the largest whole number of seconds.
std::string relojLargo(double segundos);

// The bar across the top of the main window: logo and title, the engine's
// warning with its dismiss button, the on-air and recording pills with their
// clocks, the studio-mode and vertical-pane toggles and the settings button.
// It keeps nothing of its own: everything is read from the engine when it
// changes (the clocks on the engine's half-second beat while live).
// Thread: main thread.
class Cabecera : public QWidget {
  Q_OBJECT

 public:
  Cabecera(ContextoVentana& contexto, QWidget* padre = nullptr);

  // Reads everything again from the engine.
  void actualizar();

  QWidget* aviso() const { return aviso_; }
  // The warning, on four lines at most, each of its parts from a line of
  // its own; a longer one is shortened so each part's cause stays in view,
  // and can be read whole in its tooltip.
  RotuloLineas* textoAviso() const { return textoAviso_; }
  QToolButton* descartarAviso() const { return descartar_; }
  Pildora* enVivo() const { return enVivo_; }
  Pildora* grabacion() const { return grabacion_; }
  QToolButton* modoEstudio() const { return modoEstudio_; }
  QToolButton* vertical() const { return vertical_; }
  QToolButton* ajustes() const { return ajustes_; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  ContextoVentana& contexto_;
  QWidget* aviso_;
  RotuloLineas* textoAviso_;
  QToolButton* descartar_;
  Pildora* enVivo_;
  Pildora* grabacion_;
  QToolButton* modoEstudio_;
  QToolButton* vertical_;
  QToolButton* ajustes_;
};

}  // namespace travia
