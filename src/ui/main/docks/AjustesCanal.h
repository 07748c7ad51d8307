#pragma once

#include <QWidget>

#include <memory>

#include "ui/kit/Popover.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace travia {

class CampoNumero;
class CanalAudioMezcla;
class MotorTravia;

// The small settings form of one mixer channel: monitoring, balance, sync
// offset and mono, and for a source's channel the way to its filters. Each
// change goes to the live channel at once; all but mono are then saved
// through the engine (for a global channel the engine keeps only volume and
// mute, so these act on the live channel alone). The form reads the channel
// when it is built, which happens each time the popover opens.
// Thread: main thread.
class AjustesCanal : public QWidget {
  Q_OBJECT

 public:
  AjustesCanal(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal, QWidget* padre = nullptr);

  // The balance slider's position, 0…1000, from a channel balance 0…1.
  static int posicionBalance(float balance);

  QComboBox* monitoreo() const { return monitoreo_; }
  QSlider* balance() const { return balance_; }
  QPushButton* centro() const { return centro_; }
  // In milliseconds, read and shown as the interface writes numbers.
  CampoNumero* desfase() const { return desfase_; }
  QCheckBox* mono() const { return mono_; }
  // Null for a global channel.
  QPushButton* filtros() const { return filtros_; }

 private:
  void fijarBalance(float b);
  void fijarDesfase(double ms);

  std::shared_ptr<MotorTravia> motor_;
  std::shared_ptr<CanalAudioMezcla> canal_;
  QComboBox* monitoreo_;
  QSlider* balance_;
  QPushButton* centro_;
  CampoNumero* desfase_;
  QCheckBox* mono_;
  QPushButton* filtros_ = nullptr;
};

// The popover that holds the form at a strip's gear button: it closes when
// the operator clicks outside it, and the form goes with it.
// Thread: main thread.
class PopoverCanal : public Popover {
  Q_OBJECT

 public:
  PopoverCanal(std::shared_ptr<MotorTravia> motor, std::shared_ptr<CanalAudioMezcla> canal, QWidget* padre);
  AjustesCanal* formulario() const { return formulario_; }

 private:
  AjustesCanal* formulario_;
};

}  // namespace travia
