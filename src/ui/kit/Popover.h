#pragma once

#include <QFrame>

class QRect;
class QSize;
class QPoint;

namespace travia {

// A popover: a popup frame attached to a button, closed by a click outside
// it, and deleted when it closes. It opens under the button, centred on it,
// and always stays inside the screen that shows the button: above the button
// when there is no room below, moved sideways at the screen's edges.
// Thread: main thread.
class Popover : public QFrame {
  Q_OBJECT

 public:
  explicit Popover(QWidget* padre);

  // Fits the popover to its content and shows it at the button.
  void abrirEn(QWidget* boton);

  // The top-left corner, in global coordinates, of a popover of `tamano`
  // for a button at `boton` on a screen whose usable area is `pantalla`.
  static QPoint posicion(const QRect& boton, const QSize& tamano, const QRect& pantalla);
};

}  // namespace travia
