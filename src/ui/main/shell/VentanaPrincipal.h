#pragma once

// The main window. Top to bottom: header, canvas panes, divider, the row of
// five docks and the status bar; menus above; three sheets over it.
// Where each piece plugs in (one file each; a panel is built as
// `Clase(ContextoVentana&, QWidget* padre)`, and the window sets its place
// and its width limits in the dock row):
//   header                  ui/main/shell/Cabecera
//   canvas panes            ui/main/canvas/VistasLienzos
//   scenes dock             ui/main/docks/PanelEscenas         (140…230 wide)
//   sources dock            ui/main/docks/PanelFuentes         (180…340)
//   audio mixer dock        ui/main/docks/PanelMezclador       (260…, takes the rest)
//   transitions dock        ui/main/docks/PanelTransiciones    (150…190)
//   controls dock           ui/main/docks/PanelControles       (170…200)
//   status bar              ui/main/shell/BarraEstado
//   settings sheet content  ui/settings/VentanaAjustes         crearVentanaAjustes()
//   properties sheet        ui/settings/VentanaPropiedades     crearVentanaPropiedades()
//   filters sheet           ui/settings/VentanaFiltros         crearVentanaFiltros()
// Panels refresh in place from PuenteMotor::cambiado, never rebuilding
// themselves on a tick; the window rebuilds its whole content (and menus)
// after a language change, deferred to the next loop turn.

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace travia {

struct ContextoVentana;
class Hojas;
class Menus;

// Thread: main thread.
class VentanaPrincipal : public QMainWindow {
  Q_OBJECT

 public:
  explicit VentanaPrincipal(ContextoVentana& contexto, QWidget* padre = nullptr);
  ~VentanaPrincipal() override;

  // Asked before the window closes (and with it the program); false keeps it open.
  std::function<bool()> alPedirCierre;
  // Run once, when the window is first shown.
  std::function<void()> alMostrarPrimeraVez;

  // The content as built for the current language; replaced by a rebuild.
  QWidget* contenido() const { return contenido_; }
  QWidget* filaPaneles() const { return filaPaneles_; }
  Hojas& hojas() const { return *hojas_; }
  Menus& menus() const { return *menus_; }
  // Builds the content and menus again in the current language.
  void reconstruir();
  void fijarAltoPaneles(double alto);

 protected:
  void closeEvent(QCloseEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  void construirContenido();

  ContextoVentana& contexto_;
  QPointer<QWidget> contenido_;
  QPointer<QWidget> filaPaneles_;
  Hojas* hojas_ = nullptr;
  Menus* menus_ = nullptr;
  bool mostrada_ = false;
};

}  // namespace travia
