#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "ui/kit/Popover.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace travia {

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

  // An offset the form accepts: a finite number in the C locale's notation,
  // surrounding spaces allowed; anything else is refused.
  static std::optional<double> leerDesfase(const QString& texto);
  // The balance slider's position, 0…1000, from a channel balance 0…1.
  static int posicionBalance(float balance);

  QComboBox* monitoreo() const { return monitoreo_; }
  QSlider* balance() const { return balance_; }
  QPushButton* centro() const { return centro_; }
  QLineEdit* desfase() const { return desfase_; }
  QCheckBox* mono() const { return mono_; }
  // Null for a global channel.
  QPushButton* filtros() const { return filtros_; }

 private:
  void fijarBalance(float b);
  void confirmarDesfase();

  std::shared_ptr<MotorTravia> motor_;
  std::shared_ptr<CanalAudioMezcla> canal_;
  QComboBox* monitoreo_;
  QSlider* balance_;
  QPushButton* centro_;
  QLineEdit* desfase_;
  QCheckBox* mono_;
  QPushButton* filtros_ = nullptr;
  double desfaseMostrado_ = 0.0;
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
