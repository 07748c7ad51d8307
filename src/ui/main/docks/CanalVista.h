#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "ui/main/docks/AjustesCanal.h"

class QLabel;
class QSlider;
class QToolButton;

namespace travia {

class CanalAudioMezcla;
class MedidorCanal;
class MotorTravia;

// One strip of the mixer dock: name and dB read-out, the stereo meter, and
// the volume slider, mute and gear buttons. Slider and mute write the live
// channel and save it through the engine at once (the engine coalesces the
// collection's saves). Their state is read from the channel when the strip
// comes on screen and not again while it stays there; the read-out follows
// the channel whenever the dock refreshes.
// Thread: main thread.
class CanalVista : public QWidget {
  Q_OBJECT

 public:
  CanalVista(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal, QWidget* padre = nullptr);

  // "-inf dB" at or below −96 dB or for a value that is not finite, else one decimal.
  static QString textoVolumen(float db);
  // The slider's integer scale over the fader's 0…1.
  static constexpr int pasosFader = 10000;

  const std::shared_ptr<CanalAudioMezcla>& canal() const { return canal_; }
  // Name and read-out from the channel (the name is translated for a global channel).
  void actualizar();

  QLabel* nombre() const { return nombre_; }
  QLabel* volumen() const { return volumen_; }
  MedidorCanal* medidor() const { return medidor_; }
  QSlider* fader() const { return fader_; }
  QToolButton* silencio() const { return silencio_; }
  QToolButton* engranaje() const { return engranaje_; }
  // The open settings popover, or null. It is a child, so it goes with the strip.
  PopoverCanal* popover() const { return popover_; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;

 private:
  void cargar();
  void mostrarSilencio(bool silenciado);
  void alternarAjustes();

  std::shared_ptr<MotorTravia> motor_;
  std::shared_ptr<CanalAudioMezcla> canal_;
  QLabel* nombre_;
  QLabel* volumen_;
  MedidorCanal* medidor_;
  QSlider* fader_;
  QToolButton* silencio_;
  QToolButton* engranaje_;
  QPointer<PopoverCanal> popover_;
  bool silenciado_ = false;
  bool cargando_ = false;
};

}  // namespace travia
