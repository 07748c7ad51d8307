#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace travia {

// The styled push button of the controls dock: lit, it is a solid block of
// its colour with black text; unlit, a faint block with a thin outline and
// text in its colour. Without a fixed width it takes all the width offered.
// A text that does not fit shrinks down to 60 % of its size before it is cut.
// Thread: main thread.
class BotonDJ : public QAbstractButton {
  Q_OBJECT

 public:
  struct Estilo {
    QColor color = Qt::white;
    std::optional<int> ancho;
    int alto = 26;
    double letra = 10.5;
  };

  BotonDJ(const QString& texto, Estilo estilo, QWidget* padre = nullptr);

  void establecerActivo(bool activo);
  bool activo() const { return activo_; }
  // The font size the text is drawn at after shrinking to fit.
  double letraDibujada() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  Estilo estilo_;
  bool activo_ = false;
};

}  // namespace travia
