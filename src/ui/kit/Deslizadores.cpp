/*
 * Turns pointer positions into values and values into painted positions for two sliders and a
 * level bar. In the sliders a mouse event goes through the static valorEn into establecerValor,
 * which stores the value, schedules a repaint and emits the signal; paintEvent then maps the
 * stored value back to a thumb position. The level bar takes no input and emits nothing: it only
 * repaints when given a new level. The static formulas take sizes as arguments, so they work
 * without a widget.
 */
#include "ui/kit/Deslizadores.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/Paleta.h"

namespace travia {

namespace {

QColor conAlfa(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

void capsula(QPainter& p, const QRectF& r, const QColor& c) {
  // Half the shorter side gives fully round ends whether the bar lies or stands.
  const double radio = std::min(r.width(), r.height()) / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(r, radio, radio);
}

}  // namespace

Fader::Fader(Estilo estilo, QWidget* padre) : QWidget(padre), estilo_(estilo), valor_(estilo.minimo) {
  setMinimumSize(28, 40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Fader::establecerValor(double v) {
  // Dropping an unchanged value lets a listener write the same value back without looping. The
  // range is not enforced here: fraccion clamps only what is drawn.
  if (!std::isfinite(v) || v == valor_) return;
  valor_ = v;
  update();
  emit valorCambiado(valor_);
}

double Fader::fraccion(double v, const Estilo& e) {
  const double rango = e.maximo - e.minimo;
  // An empty range has nowhere to travel: the thumb rests at the bottom.
  const double n = rango != 0.0 && std::isfinite(rango) ? std::clamp((v - e.minimo) / rango, 0.0, 1.0) : 0.0;
  // Inverted, the minimum sits at the top: 5 in −10…10 gives n = 0.75 and returns 0.25.
  return e.invertido ? 1.0 - n : n;
}

double Fader::elevacion(double v, const Estilo& e, double alto) { return (alto - 13.0) * fraccion(v, e); }

double Fader::valorEn(double y, double alto, const Estilo& e) {
  // 6.5 is half the thumb, so its centre lands under the pointer: y = 31.5 in a height of 113
  // gives 1 − 25/100 = 0.75. The lower bound of 1 keeps the divisor positive when the fader is no
  // taller than the thumb.
  const double p = std::clamp(1.0 - (y - 6.5) / std::max(alto - 13.0, 1.0), 0.0, 1.0);
  return e.minimo + (e.maximo - e.minimo) * (e.invertido ? 1.0 - p : p);
}

void Fader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height(), cx = w / 2.0;
  const double s = fraccion(valor_, estilo_);
  capsula(p, QRectF(cx - 2.5, 0, 5, h), conAlfa(Qt::black, 0.45));
  if (estilo_.centro) {
    p.fillRect(QRectF(cx - 9, h / 2.0, 18, 1), conAlfa(Qt::white, 0.4));
  } else {
    // The fill scales with the full height and the thumb with the height minus 13, so the fill's
    // top edge stays behind the thumb, which is painted later.
    const double lleno = std::max(0.0, h * s);
    capsula(p, QRectF(cx - 2.5, h - lleno, 5, lleno), conAlfa(estilo_.color, 0.75));
  }
  const QRectF pulgar(cx - 14, h - 13 - (h - 13) * s, 28, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.88F, 0.88F, 0.88F));
  p.drawRoundedRect(pulgar, 3, 3);
  p.fillRect(QRectF(pulgar.left(), pulgar.center().y() - 1, pulgar.width(), 2), estilo_.color);
}

void Fader::mousePressEvent(QMouseEvent* e) { establecerValor(valorEn(e->position().y(), height(), estilo_)); }
// Without mouse tracking, Qt sends moves only while a button is held, so hovering changes nothing.
void Fader::mouseMoveEvent(QMouseEvent* e) { establecerValor(valorEn(e->position().y(), height(), estilo_)); }

CrossfaderVista::CrossfaderVista(QColor izquierda, QColor derecha, QWidget* padre)
    : QWidget(padre), izquierda_(izquierda), derecha_(derecha) {
  setMinimumSize(40, 28);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CrossfaderVista::establecerValor(double v) {
  if (!std::isfinite(v)) return;
  // Clamping before the comparison means that dragging on past an end emits nothing more.
  v = std::clamp(v, -1.0, 1.0);
  if (v == valor_) return;
  valor_ = v;
  update();
  emit valorCambiado(valor_);
}

double CrossfaderVista::valorEn(double x, double ancho) {
  // Inverse of desplazamiento, offset by half the 20 px thumb: x = 60 in a width of 220 gives
  // −0.5, whose left edge is 50 and centre 60.
  return std::clamp(((x - 10.0) / std::max(ancho - 20.0, 1.0)) * 2.0 - 1.0, -1.0, 1.0);
}

double CrossfaderVista::desplazamiento(double v, double ancho) { return (ancho - 20.0) * (v + 1.0) / 2.0; }

void CrossfaderVista::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height(), cy = h / 2.0;
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0, conAlfa(izquierda_, 0.6));
  g.setColorAt(1, conAlfa(derecha_, 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0, cy - 2.5, w, 5), 2.5, 2.5);
  p.fillRect(QRectF(w / 2.0, cy - 7, 1, 14), conAlfa(Qt::white, 0.4));
  const QRectF pulgar(desplazamiento(valor_, w), cy - 14, 20, 28);
  p.setBrush(QColor::fromRgbF(0.9F, 0.9F, 0.9F));
  p.drawRoundedRect(pulgar, 3, 3);
  p.fillRect(QRectF(pulgar.center().x() - 1, pulgar.top(), 2, 28), conAlfa(Qt::black, 0.6));
}

void CrossfaderVista::mousePressEvent(QMouseEvent* e) { establecerValor(valorEn(e->position().x(), width())); }
void CrossfaderVista::mouseMoveEvent(QMouseEvent* e) { establecerValor(valorEn(e->position().x(), width())); }
// The first click's press has already moved the value to the pointer, so listeners may see that
// value before the 0.
void CrossfaderVista::mouseDoubleClickEvent(QMouseEvent*) { establecerValor(0.0); }

Vumetro::Vumetro(int ancho, QWidget* padre) : QWidget(padre) {
  setFixedWidth(ancho);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void Vumetro::establecerNivel(float nivel) {
  if (nivel == nivel_) return;
  nivel_ = nivel;
  update();
}

double Vumetro::fraccion(float nivel) {
  const double n = std::isfinite(nivel) ? static_cast<double>(nivel) : 0.0;
  // The floor of 0.00001 (−100 dB) keeps the logarithm finite for zero and negative input. An
  // amplitude of 0.1 is −20 dB, so 28/48, about 0.58, is lit.
  return std::clamp((20.0 * std::log10(std::max(n, 0.00001)) + 48.0) / 48.0, 0.0, 1.0);
}

void Vumetro::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(conAlfa(Qt::black, 0.45));
  p.drawRoundedRect(r, 2, 2);
  const double lleno = r.height() * fraccion(nivel_);
  if (lleno <= 0.0) return;
  // The gradient spans the whole bar and the clip below reveals its lit part, so a colour marks a
  // fixed level, yellow at −24 dB, instead of stretching with the signal.
  QLinearGradient g(0, r.bottom(), 0, r.top());
  g.setColorAt(0, Paleta::verde());
  g.setColorAt(0.5, Paleta::amarillo());
  g.setColorAt(1, Paleta::rojo());
  p.setClipRect(QRectF(r.left(), r.bottom() - lleno, r.width(), lleno));
  p.setBrush(g);
  p.drawRoundedRect(r, 2, 2);
}

}  // namespace travia
