#pragma once

#include <QLabel>
#include <QStringList>

namespace travia {

// A wrapped label of a few lines at most, for warnings: each line of the
// text is a part that starts a line of its own. Parts that need more lines
// than there are keep what tells most: each part keeps at least a line (the
// last line holds those beyond), and a part too long for its lines loses the
// middle of what comes before its last ": ", so its start (whose it is) and
// its end (the cause, which a warning gives last) stay in view; only a cause
// longer than its lines is itself cut at its end. The whole text is then the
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
  // One part on one line `ancho` wide in `letra`, shortened as a part too long for its line is: its start
  // and its cause stay in view. What other one-line labels use to keep a cause visible.
  static QString acortarParte(const QString& parte, const QFont& letra, int ancho);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  void changeEvent(QEvent* evento) override;

 private:
  // The lines for the current width; `cortado`, when given, says whether
  // any of the text was left out.
  QStringList componer(bool* cortado) const;
  void limitarAltura();
  void actualizarAyuda();

  int lineas_;
};

}  // namespace travia
