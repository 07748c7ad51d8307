#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace travia {

// A stepper: − and + buttons that move a value by its step inside its
// bounds, with an optional text before them. Unlike a spin box it offers no
// field, so only values the step can reach come from it; the owner shows the
// value and stores what `alCambiar` hands it.
// Thread: main thread.
class Paso : public QWidget {
  Q_OBJECT

 public:
  Paso(double minimo, double maximo, double paso, QWidget* padre = nullptr);

  // The value shown and stepped from; does not call alCambiar.
  void establecerValor(double valor);
  double valor() const { return valor_; }
  void establecerTexto(const QString& texto);

  // The value one press moves to: ± paso, held inside minimo…maximo.
  static double siguiente(double valor, double paso, double minimo, double maximo, int sentido);

  // A press, with the value it moved to.
  std::function<void(double)> alCambiar;

  QToolButton* menos() const { return menos_; }
  QToolButton* mas() const { return mas_; }

 private:
  void pulsar(int sentido);

  double minimo_;
  double maximo_;
  double paso_;
  double valor_;
  QLabel* texto_;
  QToolButton* menos_;
  QToolButton* mas_;
};

}  // namespace travia
