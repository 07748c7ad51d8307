#pragma once

#include <QWidget>

#include <optional>

#include "engine/AspectosMotor.h"
#include "foundation/Orientacion.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace travia {

struct ContextoVentana;
class PantallaLienzo;
class RotuloEncogible;

// One canvas pane: a title line with the canvas's format (and, in studio
// mode, the "Transición" button), then the canvas view, or in studio mode
// the editable preview beside the read-only program, on a rounded panel
// whose border marks the edited canvas. A click on the pane makes its canvas
// the edited one. It follows the engine in place: the views are replaced
// only when studio mode turns on or off.
// Thread: main thread.
class MarcoLienzo : public QWidget {
  Q_OBJECT

 public:
  MarcoLienzo(ContextoVentana& contexto, Orientacion orientacion, QWidget* padre = nullptr);

  Orientacion orientacion() const { return orientacion_; }
  // The canvas views, preview first in studio mode.
  std::vector<PantallaLienzo*> pantallas() const;
  QPushButton* botonTransicion() const { return transicion_; }
  RotuloEncogible* titulo() const { return titulo_; }
  void refrescar(Aspectos aspectos);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;

 private:
  bool editado() const;
  void construirImagen(bool estudio);

  ContextoVentana& contexto_;
  const Orientacion orientacion_;
  QLabel* icono_;
  RotuloEncogible* titulo_;
  QPushButton* transicion_;
  QHBoxLayout* imagen_;
  std::optional<bool> estudio_;
};

}  // namespace travia
