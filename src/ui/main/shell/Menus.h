#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace travia {

struct ContextoVentana;

// The menu bar: the application menu (About, settings with Ctrl+, and quit)
// and "Transmisión", whose streaming and recording entries act at once,
// never asking, and whose titles follow the engine. Built again, in the
// current language, by construir().
// Thread: main thread.
class Menus : public QObject {
  Q_OBJECT

 public:
  Menus(ContextoVentana& contexto, QMenuBar* barra, QWidget* ventana);

  void construir();
  // Titles from the engine's streaming and recording state.
  void actualizar();

  QAction* acercaDe() const { return acercaDe_; }
  QAction* ajustes() const { return ajustes_; }
  QAction* salir() const { return salir_; }
  QAction* transmision() const { return transmision_; }
  QAction* grabacion() const { return grabacion_; }
  QAction* modoEstudio() const { return modoEstudio_; }
  QAction* carpetaGrabaciones() const { return carpeta_; }
  QMenu* menuTransmision() const { return menuTransmision_; }

 private:
  ContextoVentana& contexto_;
  QMenuBar* barra_;
  QWidget* ventana_;
  QMenu* menuAplicacion_ = nullptr;
  QMenu* menuTransmision_ = nullptr;
  QAction* acercaDe_ = nullptr;
  QAction* ajustes_ = nullptr;
  QAction* salir_ = nullptr;
  QAction* transmision_ = nullptr;
  QAction* grabacion_ = nullptr;
  QAction* modoEstudio_ = nullptr;
  QAction* carpeta_ = nullptr;
};

}  // namespace travia
