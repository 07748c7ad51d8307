/*
 * Builds one mixer strip and keeps it in step with its channel in two ways. cargar copies the
 * fader and mute state into the controls, at construction and when the strip is shown, while
 * actualizar rewrites the name and the dB read-out and can be called at any time. In the other
 * direction, the slider and the mute button write to the channel first and then have the engine
 * save it.
 */
#include "ui/main/docks/CanalVista.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/main/docks/AjustesCanal.h"
#include "ui/main/docks/MedidorCanal.h"

namespace travia {

QString CanalVista::textoVolumen(float db) {
  // Every value that is not finite ends here, even plus infinity. Just above the limit the number
  // is printed: −95.5 gives "-95.5 dB".
  if (!std::isfinite(db) || db <= -96.0F) return QStringLiteral("-inf dB");
  // Locale-free: a decimal comma would read as two numbers beside the meter.
  return QString::asprintf("%.1f dB", static_cast<double>(db));
}

CanalVista::CanalVista(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal, QWidget* padre)
    : QWidget(padre), motor_(std::move(motor)), canal_(std::move(canal)) {
  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(6, 6, 6, 6);
  columna->setSpacing(3);

  auto* filaNombre = new QHBoxLayout;
  nombre_ = new QLabel(this);
  nombre_->setFont(Paleta::letra(11, QFont::DemiBold));
  volumen_ = new QLabel(this);
  QFont mono = Paleta::letra(10);
  // Digits of equal width keep the read-out from jittering as the volume changes; the generic
  // family is the fallback.
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::Monospace);
  volumen_->setFont(mono);
  QPalette pv = volumen_->palette();
  pv.setColor(QPalette::WindowText, Paleta::texto2());
  volumen_->setPalette(pv);
  filaNombre->addWidget(nombre_, 1);
  filaNombre->addWidget(volumen_);
  columna->addLayout(filaNombre);

  medidor_ = new MedidorCanal(canal_, this);
  columna->addWidget(medidor_);

  auto* filaControles = new QHBoxLayout;
  filaControles->setSpacing(6);
  fader_ = new QSlider(Qt::Horizontal, this);
  fader_->setRange(0, pasosFader);
  silencio_ = new QToolButton(this);
  silencio_->setAutoRaise(true);
  engranaje_ = new QToolButton(this);
  engranaje_->setAutoRaise(true);
  engranaje_->setIcon(Iconos::icono(QStringLiteral("gearshape"), Paleta::texto2()));
  filaControles->addWidget(fader_, 1);
  filaControles->addWidget(silencio_);
  filaControles->addWidget(engranaje_);
  columna->addLayout(filaControles);

  cargar();
  actualizar();

  connect(fader_, &QSlider::valueChanged, this, [this](int v) {
    // The value is being set from the channel, not by the operator, so writing it back would cause
    // a needless save and could shift the fader by rounding.
    if (cargando_) return;
    // Position 7500 of 10000 becomes a fader of 0.75.
    canal_->establecerFader(static_cast<float>(v) / static_cast<float>(pasosFader));
    motor_->guardarCanal(*canal_);
    // The dB text is read back from the channel, so this must come after the fader is written.
    actualizar();
  });
  connect(silencio_, &QToolButton::clicked, this, [this] {
    // This flips silenciado_ and redraws the button first; the next line then passes the new state
    // to the channel.
    mostrarSilencio(!silenciado_);
    canal_->establecerSilenciado(silenciado_);
    motor_->guardarCanal(*canal_);
  });
  connect(engranaje_, &QToolButton::clicked, this, &CanalVista::alternarAjustes);
}

void CanalVista::actualizar() {
  nombre_->setText(aQ(canal_->nombreMostrado()));
  volumen_->setText(textoVolumen(canal_->volumenDB()));
}

void CanalVista::cargar() {
  // setValue emits valueChanged synchronously, so the flag only has to cover that one call.
  cargando_ = true;
  fader_->setValue(static_cast<int>(std::lround(static_cast<double>(canal_->fader()) * pasosFader)));
  cargando_ = false;
  mostrarSilencio(canal_->silenciado());
}

void CanalVista::mostrarSilencio(bool silenciado) {
  // Kept as the strip's own copy, because the next click toggles from what the button shows.
  silenciado_ = silenciado;
  silencio_->setIcon(silenciado ? Iconos::icono(QStringLiteral("speaker.slash.fill"), Paleta::rojo())
                                : Iconos::icono(QStringLiteral("speaker.wave.2.fill"), Paleta::texto2()));
  silencio_->setToolTip(silenciado ? TQ("Activar sonido") : TQ("Silenciar"));
}

void CanalVista::alternarAjustes() {
  // The pointer is a QPointer, so it turns null by itself once the popover is destroyed, and the
  // gear then opens a new one that reads the channel afresh.
  if (popover_) {
    popover_->close();
    return;
  }
  popover_ = new PopoverCanal(motor_, canal_, this);
  popover_->abrirEn(engranaje_);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; the strip was not hidden by the program then, so its controls are left as they are.
void CanalVista::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  // Coming on screen reads the channel again; staying on screen does not.
  if (!evento->spontaneous()) cargar();
}

void CanalVista::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath forma;
  forma.addRoundedRect(QRectF(rect()), 6, 6);
  // White at 8 of 255 only lightens whatever lies behind the strip.
  p.fillPath(forma, QColor(255, 255, 255, 8));
}

}  // namespace travia
