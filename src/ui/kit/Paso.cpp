/*
 * Moves a bounded value by steps from two buttons. A click goes through pulsar(), which asks
 * siguiente() for the new value, stores it and then tells the owner; setting the value from
 * outside takes only the storing part.
 */
#include "ui/kit/Paso.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace travia {

// A maximum below the minimum is raised to it, which leaves a single possible value.
Paso::Paso(double minimo, double maximo, double paso, QWidget* padre)
    : QWidget(padre), minimo_(minimo), maximo_(std::max(minimo, maximo)), paso_(paso), valor_(minimo) {
  auto* caja = new QHBoxLayout(this);
  caja->setContentsMargins(0, 0, 0, 0);
  caja->setSpacing(2);
  texto_ = new QLabel(this);
  texto_->hide();
  caja->addWidget(texto_);
  menos_ = new QToolButton(this);
  menos_->setText(QStringLiteral("−"));
  mas_ = new QToolButton(this);
  mas_->setText(QStringLiteral("+"));
  for (auto* b : {menos_, mas_}) {
    b->setFixedSize(22, 22);
    // Holding a button repeats its click, so each repeat is a full step with its own alCambiar.
    b->setAutoRepeat(true);
    caja->addWidget(b);
  }
  connect(menos_, &QToolButton::clicked, this, [this] { pulsar(-1); });
  connect(mas_, &QToolButton::clicked, this, [this] { pulsar(+1); });
  // Has to follow the creation of both buttons, since it enables or disables them.
  establecerValor(minimo);
}

void Paso::establecerValor(double valor) {
  valor_ = valor;
  // As a stepper does: the end it has reached offers nothing more.
  menos_->setEnabled(valor_ > minimo_);
  mas_->setEnabled(valor_ < maximo_);
}

void Paso::establecerTexto(const QString& texto) {
  texto_->setText(texto);
  texto_->setVisible(!texto.isEmpty());
}

double Paso::siguiente(double valor, double paso, double minimo, double maximo, int sentido) {
  const double v = valor + (sentido < 0 ? -paso : paso);
  // With bounds 0…10 and a step of 4, 8 moves up to 12 and is held at 10.
  return std::clamp(v, minimo, std::max(minimo, maximo));
}

void Paso::pulsar(int sentido) {
  const double nuevo = siguiente(valor_, paso_, minimo_, maximo_, sentido);
  // Stored before the callback runs, so valor() already gives the new value inside it.
  establecerValor(nuevo);
  if (alCambiar) alCambiar(nuevo);
}

}  // namespace travia
