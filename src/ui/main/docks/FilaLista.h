#pragma once

#include <QWidget>

class QLineEdit;

namespace travia {

// The look every row of the scenes and sources docks shares: a rounded
// block, filled with the accent when the row is highlighted and faint
// otherwise, with the row's content inset 8 × 5 and its whole rectangle
// answering clicks.
// Thread: main thread.
class FilaLista : public QWidget {
  Q_OBJECT

 public:
  explicit FilaLista(QWidget* padre = nullptr);
  void establecerResaltada(bool resaltada);
  bool resaltada() const { return resaltada_; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  bool resaltada_ = false;
};

// Opens a row's rename field for typing: the keyboard goes to it with the
// whole name selected, so what the operator types replaces the name at once.
// A field opened from a context menu gets the keyboard when the menu closes.
void editarEnSitio(QLineEdit& campo);

}  // namespace travia
