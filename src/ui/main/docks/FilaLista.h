#pragma once

#include <QWidget>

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

}  // namespace travia
