#pragma once

#include <QLabel>
#include <QWidget>

class QVBoxLayout;

namespace travia {

// The dock container: its content inset by `relleno` on a rounded panel
// with a faint outline. Content goes into contenido().
// Thread: main thread.
class Panel : public QWidget {
  Q_OBJECT

 public:
  explicit Panel(QWidget* padre = nullptr, int relleno = 8);
  QVBoxLayout* contenido() const { return contenido_; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  QVBoxLayout* contenido_;
};

// The title line at the top of each dock.
// Thread: main thread.
class CabeceraPanel : public QLabel {
  Q_OBJECT

 public:
  explicit CabeceraPanel(const QString& titulo, QWidget* padre = nullptr);
};

// A small caption, one line.
// Thread: main thread.
class Etiqueta : public QLabel {
  Q_OBJECT

 public:
  explicit Etiqueta(const QString& texto, QWidget* padre = nullptr);
};

}  // namespace travia
