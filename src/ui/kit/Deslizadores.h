#pragma once

#include <QColor>
#include <QWidget>

namespace travia {

// A vertical fader over [minimo, maximo]: a track, a fill from the bottom (or
// a centre line) and a 28 × 13 thumb; pressing or dragging anywhere sets the
// value from the pointer's height.
// Thread: main thread.
class Fader : public QWidget {
  Q_OBJECT

 public:
  struct Estilo {
    double minimo = 0.0;
    double maximo = 1.0;
    QColor color = Qt::white;
    bool centro = false;
    bool invertido = false;
  };

  explicit Fader(Estilo estilo, QWidget* padre = nullptr);

  double valor() const { return valor_; }
  void establecerValor(double v);

  // The thumb's travel fraction 0…1 for a value (flipped when inverted).
  static double fraccion(double v, const Estilo& e);
  // How far the thumb is raised from the bottom in a fader `alto` high.
  static double elevacion(double v, const Estilo& e, double alto);
  // The value a press at height y (from the top) sets.
  static double valorEn(double y, double alto, const Estilo& e);

 signals:
  void valorCambiado(double valor);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;

 private:
  Estilo estilo_;
  double valor_ = 0.0;
};

// A horizontal crossfader, −1…1: a gradient track between two colours, a
// centre mark and a 20 × 28 thumb; double-click centres it.
// Thread: main thread.
class CrossfaderVista : public QWidget {
  Q_OBJECT

 public:
  explicit CrossfaderVista(QColor izquierda, QColor derecha, QWidget* padre = nullptr);

  double valor() const { return valor_; }
  void establecerValor(double v);

  // The value a press at x sets, in a crossfader `ancho` wide.
  static double valorEn(double x, double ancho);
  // The thumb's left edge for a value.
  static double desplazamiento(double v, double ancho);

 signals:
  void valorCambiado(double valor);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;

 private:
  QColor izquierda_;
  QColor derecha_;
  double valor_ = 0.0;
};

// A vertical level bar for a linear amplitude: −48 dB and below empty, 0 dB full.
// Thread: main thread.
class Vumetro : public QWidget {
  Q_OBJECT

 public:
  explicit Vumetro(int ancho = 5, QWidget* padre = nullptr);

  // Kept with no caller: the bar's only input, without which it shows nothing;
  // no panel shows a Vumetro now, its level law is what the kit tests.
  void establecerNivel(float nivel);
  // The lit fraction of the bar for a linear amplitude.
  static double fraccion(float nivel);

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  float nivel_ = 0.0F;
};

}  // namespace travia
