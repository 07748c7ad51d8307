#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace travia {

// A rotary knob with its caption: drag up or down to turn it (140 px cover
// the whole range), double-click to centre it, Alt-click to toggle its kill
// switch when it has one. Unipolar knobs run 0…1, bipolar ones −1…1.
// Thread: main thread.
class Perilla : public QWidget {
  Q_OBJECT

 public:
  struct Estilo {
    bool bipolar = true;
    QColor color = Qt::white;
    bool conKill = false;
    int tamano = 32;
  };

  Perilla(const QString& titulo, Estilo estilo, QWidget* padre = nullptr);

  double valor() const { return valor_; }
  void establecerValor(double v);
  bool kill() const { return kill_; }
  void establecerKill(bool k);

  // The value after a drag of dy pixels (down is positive) that began at `inicio`.
  static double valorArrastre(double inicio, double dy, bool bipolar);
  // The lit arc as fractions of the circle, smaller first; empty when both are equal.
  static std::pair<double, double> arco(double v, bool bipolar);
  // The pointer's angle in degrees from straight up, clockwise.
  static double anguloPuntero(double v, bool bipolar);

 signals:
  void valorCambiado(double valor);
  void killCambiado(bool kill);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;
  void mouseReleaseEvent(QMouseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;

 private:
  QRectF circulo() const;

  QString titulo_;
  Estilo estilo_;
  double valor_ = 0.0;
  bool kill_ = false;
  std::optional<double> inicio_;
  double yInicio_ = 0.0;
};

// A button that reports its press and its release: lit while pressed or
// active, and `accion(true)` once at the start of a press, `accion(false)` at
// its end.
// Thread: main thread.
class BotonMantener : public QAbstractButton {
  Q_OBJECT

 public:
  struct Estilo {
    QColor color = Qt::white;
    std::optional<int> ancho;
    int alto = 26;
    double letra = 10.5;
    bool flexible = false;
  };

  BotonMantener(const QString& texto, Estilo estilo, std::function<void(bool)> accion, QWidget* padre = nullptr);

  void establecerActivo(bool activo);
  bool pulsado() const { return pulsado_; }

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseReleaseEvent(QMouseEvent* evento) override;

 private:
  Estilo estilo_;
  std::function<void(bool)> accion_;
  bool activo_ = false;
  bool pulsado_ = false;
};

}  // namespace travia
