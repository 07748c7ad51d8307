#pragma once

#include <QLabel>
#include <QStringList>

namespace travia {

// A wrapped label of a few lines at most. A text that needs more is cut at
// the end of the last line with an ellipsis, and the whole text is then the
// label's tooltip, so it can always be read to its end.
// Thread: main thread.
class RotuloLineas : public QLabel {
  Q_OBJECT

 public:
  explicit RotuloLineas(int lineas, QWidget* padre = nullptr);

  // Sets the text (use it instead of setText, which leaves the tooltip as it
  // was).
  void establecerTexto(const QString& texto);
  // The lines as drawn in the current width.
  QStringList lineasMostradas() const;
  bool cortado() const;

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  void changeEvent(QEvent* evento) override;

 private:
  // The lines for the current width; `cortado`, when given, says whether
  // the last one had to be cut.
  QStringList componer(bool* cortado) const;
  void limitarAltura();
  void actualizarAyuda();

  int lineas_;
};

}  // namespace travia
