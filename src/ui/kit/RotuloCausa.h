#pragma once

#include <QLabel>

namespace travia {

// A one-line label for a state that ends in its cause ("No se pudo …: el
// certificado del servidor no es de confianza"). Its size hint is the whole
// text, its minimum a few words, so a row short of room shrinks it instead of
// clipping it; shrunk, it draws the text shortened as a warning's part is
// (RotuloLineas): the words between its start and its cause go first, so what
// tells two states apart stays in view.
// Thread: main thread.
class RotuloCausa : public QLabel {
  Q_OBJECT

 public:
  explicit RotuloCausa(QWidget* padre = nullptr);

  // The text as drawn in the current width.
  QString textoMostrado() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* evento) override;
};

}  // namespace travia
