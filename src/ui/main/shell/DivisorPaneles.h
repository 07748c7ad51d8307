#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace travia {

// The strip between the canvas panes and the dock row: dragging it up makes
// the dock row taller. The height is kept in the user's settings under
// "travia.altoPaneles" (270 at first launch); a stored value is used as it
// is, and the first drag change clamps it to 170…520.
// Thread: main thread.
class DivisorPaneles : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMinimo = 170;
  static constexpr double kMaximo = 520;
  static constexpr double kInicial = 270;

  // The height a drag gives: where it started minus how far it moved down, clamped.
  static double altoTrasArrastre(double inicio, double desplazamientoY);
  static double altoGuardado();
  static void guardarAlto(double alto);

  explicit DivisorPaneles(QWidget* padre = nullptr);
  // Called with the new height on every change of a drag.
  std::function<void(double)> alCambiar;

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;
  void mouseReleaseEvent(QMouseEvent* evento) override;

 private:
  std::optional<double> inicio_;
  double yPulsado_ = 0;
};

}  // namespace travia
