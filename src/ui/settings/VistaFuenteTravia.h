#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "foundation/Uuid.h"

namespace travia {

class MotorTravia;

// A small live picture of one source, optionally through its active video
// filters, for the properties and filters windows: 15 times a second while
// it is on screen it takes the source's current image, applies the filters,
// renders it with the longer side at most 640 pixels (never enlarged) and
// shows it fitted on black. Whenever a step finds nothing (no engine, no live
// source, no image yet) the last picture stays; a source never seen stays black.
// Thread: main thread.
class VistaFuenteTravia : public QWidget {
 public:
  VistaFuenteTravia(std::weak_ptr<MotorTravia> motor, const Uuid& fuente, bool conFiltros, QWidget* padre = nullptr);

  // One tick of the timer.
  void pintarAhora();
  // The last picture rendered, at its rendered size.
  const QImage& imagen() const { return imagen_; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void hideEvent(QHideEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;

 private:
  std::weak_ptr<MotorTravia> motor_;
  const Uuid fuente_;
  const bool conFiltros_;
  QTimer temporizador_;
  QImage imagen_;
};

}  // namespace travia
