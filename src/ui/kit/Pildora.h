#pragma once

#include <QColor>
#include <QWidget>

namespace travia {

// A capsule of one colour with a white dot and a short white monospaced text:
// the on-air and recording pills of the header.
// Thread: main thread.
class Pildora : public QWidget {
  Q_OBJECT

 public:
  Pildora(QColor color, QWidget* padre = nullptr);
  void establecerTexto(const QString& texto);
  const QString& texto() const { return texto_; }
  QColor color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  QFont letra() const;

  QColor color_;
  QString texto_;
};

}  // namespace travia
