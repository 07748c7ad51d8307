#include "ui/main/shell/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "output/recording/AjustesGrabador.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/Costuras.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"

namespace travia {

Menus::Menus(ContextoVentana& contexto, QMenuBar* barra, QWidget* ventana)
    : QObject(ventana), contexto_(contexto), barra_(barra), ventana_(ventana) {
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::estadoVivo)) actualizar();
  });
  construir();
}

void Menus::construir() {
  // The old menus go with their actions: left on the window beside the new ones, each shortcut would be
  // claimed twice, and an ambiguous shortcut fires nothing.
  for (auto* a : {ajustes_, salir_, transmision_, grabacion_}) {
    if (a) ventana_->removeAction(a);
  }
  barra_->clear();
  for (QMenu* viejo : {menuAplicacion_, menuTransmision_}) {
    if (viejo) viejo->deleteLater();
  }
  // The product title is the same in every language.
  auto* aplicacion = menuAplicacion_ = barra_->addMenu(QStringLiteral("Quelmara Travia"));
  acercaDe_ = aplicacion->addAction(TQ("Acerca de Quelmara Travia"));
  acercaDe_->setMenuRole(QAction::NoRole);
  connect(acercaDe_, &QAction::triggered, this, [this] { contexto_.costuras->acercaDe(ventana_); });
  ajustes_ = aplicacion->addAction(TQ("Ajustes…"));
  ajustes_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  ajustes_->setShortcutContext(Qt::ApplicationShortcut);
  ajustes_->setMenuRole(QAction::NoRole);
  connect(ajustes_, &QAction::triggered, this, [this] { contexto_.motor->establecerMostrarAjustes(true); });
  aplicacion->addSeparator();
  salir_ = aplicacion->addAction(TQ("Salir"));
  salir_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  salir_->setShortcutContext(Qt::ApplicationShortcut);
  salir_->setMenuRole(QAction::NoRole);
  connect(salir_, &QAction::triggered, ventana_, &QWidget::close);

  menuTransmision_ = barra_->addMenu(TQ("Transmisión"));
  transmision_ = menuTransmision_->addAction(QString());
  connect(transmision_, &QAction::triggered, this, [this] {
    // Read again at the click: a notification may not have renamed the entry yet.
    if (contexto_.motor->transmitiendo()) {
      contexto_.control->detenerTransmision();
    } else {
      contexto_.control->iniciarTransmision();
    }
  });
  grabacion_ = menuTransmision_->addAction(QString());
  grabacion_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  // Also while focus is in a canvas view or a sheet of this window.
  grabacion_->setShortcutContext(Qt::ApplicationShortcut);
  connect(grabacion_, &QAction::triggered, this, [this] {
    if (contexto_.motor->grabando()) {
      contexto_.control->detenerGrabacion();
    } else {
      contexto_.control->iniciarGrabacion();
    }
  });
  menuTransmision_->addSeparator();
  modoEstudio_ = menuTransmision_->addAction(TQ("Modo estudio"));
  connect(modoEstudio_, &QAction::triggered, this, [this] { contexto_.motor->alternarModoEstudio(); });
  carpeta_ = menuTransmision_->addAction(TQ("Abrir la carpeta de grabaciones"));
  connect(carpeta_, &QAction::triggered, this, [this] {
    abrirCarpetaODecirDonde(ventana_, *contexto_.costuras,
                            aQ(carpetaGrabacionesEfectiva(contexto_.motor->perfil().salida.carpetaGrabacion).string()));
  });
  // The window's actions, so their shortcuts work while the menu bar is hidden or native.
  for (auto* a : {ajustes_, salir_, transmision_, grabacion_}) ventana_->addAction(a);
  actualizar();
}

void Menus::actualizar() {
  auto& motor = *contexto_.motor;
  transmision_->setText(motor.transmitiendo() ? TQ("Detener transmisión") : TQ("Iniciar transmisión"));
  grabacion_->setText(motor.grabando() ? TQ("Detener grabación") : TQ("Iniciar grabación"));
}

}  // namespace travia
