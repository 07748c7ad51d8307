#pragma once

#include <QLabel>

namespace travia {

// A one-line label that, when its width runs short, first draws its text
// smaller (down to a fraction of its font's size) and only then cuts it with
// an ellipsis; it never pushes its neighbours for room.
// Thread: main thread.
class RotuloEncogible : public QLabel {
  Q_OBJECT

 public:
  explicit RotuloEncogible(QWidget* padre = nullptr, double menor = 0.7);

  // The font and the text as drawn in the current width.
  QFont letraMostrada() const;
  QString textoMostrado() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  double menor_;
};

}  // namespace travia
