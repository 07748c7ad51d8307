#pragma once

#include <QAbstractButton>

namespace travia {

// An on/off switch in the small size: a capsule with a round knob, filled
// with the accent and the knob at the right while on, a faint outlined track
// with the knob at the left while off. A click flips it; it has no text.
// Thread: main thread.
class Interruptor : public QAbstractButton {
  Q_OBJECT

 public:
  explicit Interruptor(QWidget* padre = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* evento) override;
};

}  // namespace travia
