#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace travia {

// The row of small icon buttons at the foot of the scenes and sources docks:
// add (or a menu of the dock's own in its place), remove and properties on
// the left, move up and down on the right. A button exists only when its
// dock hands it an action; there is no disabled state.
// Thread: main thread.
class BotonesLista : public QWidget {
  Q_OBJECT

 public:
  struct Acciones {
    std::function<void()> agregar;
    QWidget* agregarMenu = nullptr;  // taken over by the row
    std::function<void()> quitar;
    std::function<void()> propiedades;
    std::function<void()> subir;
    std::function<void()> bajar;
  };

  explicit BotonesLista(Acciones acciones, QWidget* padre = nullptr);

  QToolButton* agregar() const { return agregar_; }
  QToolButton* quitar() const { return quitar_; }
  QToolButton* propiedades() const { return propiedades_; }
  QToolButton* subir() const { return subir_; }
  QToolButton* bajar() const { return bajar_; }

 private:
  QToolButton* agregar_ = nullptr;
  QToolButton* quitar_ = nullptr;
  QToolButton* propiedades_ = nullptr;
  QToolButton* subir_ = nullptr;
  QToolButton* bajar_ = nullptr;
};

// A flat icon button of the docks, in the secondary text colour.
// Thread: main thread.
QToolButton* botonIcono(const QString& clave, const QString& ayuda, QWidget* padre);

}  // namespace travia
