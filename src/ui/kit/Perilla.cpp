/*
 * Implements a knob turned by dragging and a button that acts while held. In the knob, a press
 * inside the circle records the starting value and height, each move computes a new value from
 * them, and the release forgets the start. The value changes through establecerValor(), which
 * limits it, repaints and signals; painting then derives the arc and the pointer from it. The held
 * button keeps its own pressed state and calls its action at both ends of a press.
 */
#include "ui/kit/Perilla.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/Paleta.h"

namespace travia {

namespace {

constexpr double recorridoArrastre = 140.0;
constexpr int altoEtiqueta = 12;

QColor conAlfa(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

}  // namespace

Perilla::Perilla(const QString& titulo, Estilo estilo, QWidget* padre)
    : QWidget(padre), titulo_(titulo), estilo_(estilo) {
  // At least 40 px wide, to leave the caption room beside a small circle: a 32 px knob makes a 40
  // × 46 widget.
  setFixedSize(std::max(estilo_.tamano, 40), estilo_.tamano + 2 + altoEtiqueta);
  // Fixed texts of the kit, as designed.
  setToolTip(estilo_.conKill ? QStringLiteral("Arrastra arriba o abajo · doble clic: centro · Alt clic: kill")
                             : QStringLiteral("Arrastra arriba o abajo · doble clic: centro"));
}

void Perilla::establecerValor(double v) {
  // std::clamp lets NaN through, so it must be refused before it reaches the value and the
  // drawing.
  if (!std::isfinite(v)) return;
  v = std::clamp(v, estilo_.bipolar ? -1.0 : 0.0, 1.0);
  // An unchanged value emits nothing, so an owner that writes the value back from the signal does
  // not loop.
  if (v == valor_) return;
  valor_ = v;
  update();
  emit valorCambiado(valor_);
}

void Perilla::establecerKill(bool k) {
  if (!estilo_.conKill || k == kill_) return;
  kill_ = k;
  update();
  emit killCambiado(kill_);
}

double Perilla::valorArrastre(double inicio, double dy, bool bipolar) {
  const double span = bipolar ? 2.0 : 1.0;
  const double bajo = bipolar ? -1.0 : 0.0;
  // Moving 35 px up is a quarter of the travel: from 0, a bipolar knob reaches 0.5 and a unipolar
  // one 0.25.
  return std::min(1.0, std::max(bajo, inicio + span * (-dy / recorridoArrastre)));
}

std::pair<double, double> Perilla::arco(double v, bool bipolar) {
  if (!bipolar) return {0.125, 0.125 + 0.75 * v};
  // Bipolar arcs grow from the top (0.5) towards either side: −0.5 gives 0.3125…0.5, 1 gives
  // 0.5…0.875, and 0 gives an empty arc.
  const double q = 0.125 + 0.75 * (v + 1.0) / 2.0;
  return {std::min(0.5, q), std::max(0.5, q)};
}

double Perilla::anguloPuntero(double v, bool bipolar) {
  const double u = bipolar ? (v + 1.0) / 2.0 : v;
  // Sweeps −135° to 135°, the same three quarters of a turn as the track, so the pointer meets the
  // end of the arc.
  return u * 270.0 - 135.0;
}

QRectF Perilla::circulo() const {
  const double t = estilo_.tamano;
  return {(width() - t) / 2.0, 0.0, t, t};
}

void Perilla::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF c = circulo();
  p.setPen(Qt::NoPen);
  p.setBrush(conAlfa(kill_ ? Paleta::rojo() : QColor(Qt::black), 0.35));
  p.drawEllipse(c);
  // Fractions run clockwise from the bottom, so the track's gap sits at the bottom.
  auto trazo = [&](double desde, double hasta, const QColor& color) {
    if (hasta <= desde) return;
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF r = c.adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt counts sixteenths of a degree anticlockwise from three o'clock. Subtracting from −90°
    // starts at the bottom and runs clockwise: 0.125 becomes −135°, or −2160. The negative length
    // keeps that direction.
    const int inicio = static_cast<int>(std::lround((-90.0 - desde * 360.0) * 16.0));
    const int largo = static_cast<int>(std::lround(-(hasta - desde) * 360.0 * 16.0));
    p.drawArc(r, inicio, largo);
  };
  trazo(0.125, 0.875, conAlfa(Qt::white, 0.12));
  const auto [a, b] = arco(valor_, estilo_.bipolar);
  trazo(a, b, kill_ ? Paleta::rojo() : estilo_.color);
  p.save();
  // With the origin at the centre, the pointer is drawn as if upright and the rotation turns it.
  // The restore below lets the caption be drawn unrotated.
  p.translate(c.center());
  p.rotate(anguloPuntero(valor_, estilo_.bipolar));
  const double t = estilo_.tamano;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(-1.25, -0.26 * t - 0.135 * t, 2.5, 0.27 * t), 1.25, 1.25);
  p.restore();
  p.setPen(Paleta::texto2());
  p.setFont(Paleta::letra(8.5, QFont::Bold));
  p.drawText(QRectF(0, c.bottom() + 2, width(), altoEtiqueta), Qt::AlignHCenter | Qt::AlignTop, titulo_);
}

void Perilla::mousePressEvent(QMouseEvent* e) {
  const QRectF c = circulo();
  const QPointF d = e->position() - c.center();
  // A press outside the circle leaves inicio_ empty, so the moves after it are ignored.
  if (std::hypot(d.x(), d.y()) > c.width() / 2.0) return;
  if (estilo_.conKill && (e->modifiers() & Qt::AltModifier)) {
    establecerKill(!kill_);
    // Returns before a start is recorded, so the Alt press cannot also turn the knob.
    return;
  }
  inicio_ = valor_;
  yInicio_ = e->position().y();
}

void Perilla::mouseMoveEvent(QMouseEvent* e) {
  if (!inicio_) return;
  const double dy = e->position().y() - yInicio_;
  if (std::abs(dy) < 1.0) return;
  // Computed from the value at the press, not the current one, so rounding never accumulates over
  // a drag.
  establecerValor(valorArrastre(*inicio_, dy, estilo_.bipolar));
}

void Perilla::mouseReleaseEvent(QMouseEvent*) { inicio_.reset(); }

// Replaces QWidget's default, which would call mousePressEvent, so the second press starts no
// drag.
void Perilla::mouseDoubleClickEvent(QMouseEvent*) { establecerValor(0.0); }

BotonMantener::BotonMantener(const QString& texto, Estilo estilo, std::function<void(bool)> accion, QWidget* padre)
    : QAbstractButton(padre), estilo_(estilo), accion_(std::move(accion)) {
  setText(texto);
  if (estilo_.ancho) setFixedWidth(*estilo_.ancho);
  if (estilo_.flexible) {
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    setFixedHeight(estilo_.alto);
    setSizePolicy(estilo_.ancho ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

// Only changes the lighting; the action is not called.
void BotonMantener::establecerActivo(bool activo) {
  activo_ = activo;
  update();
}

void BotonMantener::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool encendido = activo_ || pulsado_;
  QPainterPath forma;
  forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.fillPath(forma, encendido ? estilo_.color : conAlfa(Qt::white, 0.07));
  p.setPen(QPen(conAlfa(estilo_.color, 0.3), 1));
  p.drawPath(forma);
  p.setPen(encendido ? QColor(Qt::black) : estilo_.color);
  p.setFont(Paleta::letra(estilo_.letra, QFont::Bold));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// Does not call the base class, so a mouse press raises neither pressed() nor clicked(). The guard
// keeps a second mouse button from reporting another start.
void BotonMantener::mousePressEvent(QMouseEvent*) {
  if (pulsado_) return;
  pulsado_ = true;
  update();
  if (accion_) accion_(true);
}

void BotonMantener::mouseReleaseEvent(QMouseEvent*) {
  if (!pulsado_) return;
  // Cleared before the action runs, so pulsado() is already false inside it.
  pulsado_ = false;
  update();
  if (accion_) accion_(false);
}

}  // namespace travia
