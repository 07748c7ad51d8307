#pragma once

#include <QAbstractButton>
#include <QColor>

namespace travia {

// A colour well: a swatch of the colour (over a checkerboard, so opacity
// shows) that opens a picker when pressed; the owner opens it on clicked().
// Thread: main thread.
class PozoColor : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PozoColor(QWidget* padre = nullptr);

  void establecerColor(const QColor& color);
  QColor color() const { return color_; }

  QSize sizeHint() const override { return {44, 22}; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  QColor color_ = Qt::white;
};

}  // namespace travia
