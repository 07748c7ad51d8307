/*
 * Builds the settings form of one mixer channel and the popover around it. The constructor creates
 * the controls, loads them from the channel and only then connects them, so loading writes nothing
 * back. After that, control changes go straight to the live channel, and the fijar methods hold
 * the steps for balance and offset. The form does not listen to the channel, so a change made
 * elsewhere does not show until it is built again.
 */
#include "ui/main/docks/AjustesCanal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paleta.h"

namespace travia {

namespace {

// The slider holds integers, so the balance moves in steps of 0.001.
constexpr int pasosBalance = 1000;
// Microseconds, far finer than anyone hears, so whatever is typed shows as typed.
constexpr int decimalesDesfase = 3;

}  // namespace

int AjustesCanal::posicionBalance(float balance) {
  // The finiteness check comes before the clamp, since a NaN would pass through it and rounding a
  // NaN gives no usable integer. So 0.25 gives 250, 1.7 gives 1000, and NaN or an infinity gives
  // the centre, 500.
  const double b = std::isfinite(balance) ? std::clamp(static_cast<double>(balance), 0.0, 1.0) : 0.5;
  return static_cast<int>(std::lround(b * pasosBalance));
}

AjustesCanal::AjustesCanal(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal,
                           QWidget* padre)
    : QWidget(padre), motor_(std::move(motor)), canal_(std::move(canal)) {
  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(10);

  // The constructor's parameters were moved into the members, so everything from here on must use
  // canal_ and motor_.
  auto* nombre = new QLabel(aQ(canal_->nombreMostrado()), this);
  nombre->setFont(Paleta::letra(13, QFont::Bold));
  columna->addWidget(nombre);

  auto* filaMonitoreo = new QHBoxLayout;
  filaMonitoreo->addWidget(new QLabel(TQ("Monitoreo de audio"), this));
  monitoreo_ = new QComboBox(this);
  // Each row carries its mode as item data, which the change handler reads back.
  monitoreo_->addItem(TQ("Monitoreo apagado"), static_cast<int>(ModoMonitoreoAudio::apagado));
  monitoreo_->addItem(TQ("Solo monitorear (silenciar salida)"), static_cast<int>(ModoMonitoreoAudio::soloMonitor));
  monitoreo_->addItem(TQ("Monitorear y enviar a la salida"), static_cast<int>(ModoMonitoreoAudio::monitorYSalida));
  filaMonitoreo->addWidget(monitoreo_, 1);
  columna->addLayout(filaMonitoreo);

  auto* filaBalance = new QHBoxLayout;
  filaBalance->addWidget(new QLabel(TQ("Balance"), this));
  balance_ = new QSlider(Qt::Horizontal, this);
  balance_->setRange(0, pasosBalance);
  filaBalance->addWidget(balance_, 1);
  centro_ = new QPushButton(TQ("Centro"), this);
  filaBalance->addWidget(centro_);
  columna->addLayout(filaBalance);

  auto* filaDesfase = new QHBoxLayout;
  filaDesfase->addWidget(new QLabel(TQ("Desfase de sincronización"), this));
  desfase_ = new CampoNumero(decimalesDesfase, this);
  desfase_->setFixedWidth(70);
  filaDesfase->addWidget(desfase_);
  filaDesfase->addWidget(new QLabel(QStringLiteral("ms"), this));
  filaDesfase->addStretch(1);
  columna->addLayout(filaDesfase);

  mono_ = new QCheckBox(TQ("Mono (mezclar los dos canales)"), this);
  columna->addWidget(mono_);

  // Without a definition the button is not created and filtros_ stays null, so callers must check
  // it.
  if (auto definicion = motor_->definicionDeCanal(*canal_)) {
    filtros_ = new QPushButton(TQ("Filtros…"), this);
    columna->addWidget(filtros_, 0, Qt::AlignLeft);
    // The id is copied into the handler because the definition lives only until the end of this
    // block.
    const Uuid id = definicion->id;
    connect(filtros_, &QPushButton::clicked, this, [this, id] { motor_->establecerFiltrosDe(id); });
  }

  // Loaded once, before the reactions are wired, so loading saves nothing.
  monitoreo_->setCurrentIndex(static_cast<int>(canal_->monitoreo()));
  balance_->setValue(posicionBalance(canal_->balance()));
  desfase_->establecerValor(canal_->desfaseSincronizacionMs());
  mono_->setChecked(canal_->mono());

  connect(monitoreo_, &QComboBox::currentIndexChanged, this, [this](int i) {
    canal_->establecerMonitoreo(static_cast<ModoMonitoreoAudio>(monitoreo_->itemData(i).toInt()));
    motor_->guardarCanal(*canal_);
  });
  connect(balance_, &QSlider::valueChanged, this,
          [this](int v) { fijarBalance(static_cast<float>(v) / static_cast<float>(pasosBalance)); });
  // The slider only reports a change, so a centred balance saves nothing again.
  connect(centro_, &QPushButton::clicked, this, [this] { balance_->setValue(pasosBalance / 2); });
  desfase_->alConfirmar = [this](double v) { fijarDesfase(v); };
  connect(mono_, &QCheckBox::toggled, this, [this](bool v) { canal_->establecerMono(v); });
}

void AjustesCanal::fijarBalance(float b) {
  canal_->establecerBalance(b);
  motor_->guardarCanal(*canal_);
}

void AjustesCanal::fijarDesfase(double ms) {
  // Confirming the field without a change must not write to the channel or save again.
  if (ms == desfase_->valor()) return;
  // Puts the accepted number back in the field, so the form and the channel hold the same value.
  desfase_->establecerValor(ms);
  canal_->establecerDesfaseSincronizacionMs(ms);
  motor_->guardarCanal(*canal_);
}

PopoverCanal::PopoverCanal(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal, QWidget* padre)
    : Popover(padre) {
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(14, 14, 14, 14);
  // The form shares ownership of the engine and the channel, so both stay alive while the popover
  // is open.
  formulario_ = new AjustesCanal(std::move(motor), std::move(canal), this);
  capa->addWidget(formulario_);
  setFixedWidth(320);
}

}  // namespace travia
