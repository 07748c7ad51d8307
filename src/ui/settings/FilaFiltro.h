#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace travia {

// One filter in the filters window's list: its on/off box, its name and its
// remove button on a rounded background that is lit while it is selected.
// A press anywhere else on it selects it.
// Thread: main thread.
class FilaFiltro : public QWidget {
  Q_OBJECT

 public:
  explicit FilaFiltro(QWidget* padre = nullptr);

  void mostrar(const QString& nombre, bool activo, bool elegida);
  bool elegida() const { return elegida_; }

  QCheckBox* casilla() const { return casilla_; }
  QLabel* nombre() const { return nombre_; }
  QToolButton* quitar() const { return quitar_; }

  std::function<void()> alElegir;
  std::function<void(bool)> alActivar;
  std::function<void()> alQuitar;

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;

 private:
  QCheckBox* casilla_;
  QLabel* nombre_;
  QToolButton* quitar_;
  bool elegida_ = false;
};

}  // namespace travia
