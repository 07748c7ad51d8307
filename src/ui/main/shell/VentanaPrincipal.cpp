#include "ui/main/shell/VentanaPrincipal.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cmath>

#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/kit/Paleta.h"
#include "ui/main/canvas/VistasLienzos.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/docks/PanelEscenas.h"
#include "ui/main/docks/PanelFuentes.h"
#include "ui/main/docks/PanelMezclador.h"
#include "ui/main/docks/PanelTransiciones.h"
#include "ui/main/shell/BarraEstado.h"
#include "ui/main/shell/Cabecera.h"
#include "ui/main/shell/DivisorPaneles.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/Menus.h"

namespace travia {

VentanaPrincipal::VentanaPrincipal(ContextoVentana& contexto, QWidget* padre)
    : QMainWindow(padre), contexto_(contexto) {
  // The product title is the same in every language.
  setWindowTitle(QStringLiteral("Quelmara Travia"));
  setMinimumSize(1180, 760);
  resize(1600, 1000);
  setAutoFillBackground(true);
  menus_ = new Menus(contexto_, menuBar(), this);
  hojas_ = new Hojas(contexto_, this);
  construirContenido();
  connect(contexto_.puente, &PuenteMotor::idiomaCambiado, this, &VentanaPrincipal::reconstruir, Qt::QueuedConnection);
}

VentanaPrincipal::~VentanaPrincipal() = default;

void VentanaPrincipal::construirContenido() {
  auto* contenido = new QWidget;
  auto* pila = new QVBoxLayout(contenido);
  pila->setContentsMargins(0, 0, 0, 0);
  pila->setSpacing(0);
  pila->addWidget(new Cabecera(contexto_, contenido));

  auto* lienzos = new QWidget(contenido);
  auto* margenLienzos = new QVBoxLayout(lienzos);
  margenLienzos->setContentsMargins(8, 8, 8, 0);
  margenLienzos->addWidget(new VistasLienzos(contexto_, lienzos));
  pila->addWidget(lienzos, 1);

  auto* divisor = new DivisorPaneles(contenido);
  pila->addWidget(divisor);

  auto* fila = new QWidget(contenido);
  auto* paneles = new QHBoxLayout(fila);
  paneles->setContentsMargins(8, 0, 8, 0);
  paneles->setSpacing(6);
  struct Lugar {
    QWidget* panel;
    int minimo, maximo;
  };
  const Lugar lugares[] = {
      {new PanelEscenas(contexto_, fila), 140, 230},      {new PanelFuentes(contexto_, fila), 180, 340},
      {new PanelMezclador(contexto_, fila), 260, QWIDGETSIZE_MAX}, {new PanelTransiciones(contexto_, fila), 150, 190},
      {new PanelControles(contexto_, fila), 170, 200},
  };
  for (const auto& l : lugares) {
    l.panel->setMinimumWidth(l.minimo);
    l.panel->setMaximumWidth(l.maximo);
    // Width is shared out evenly and a dock that reaches its maximum leaves the rest to the others, so
    // beyond every maximum the mixer takes it all.
    l.panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    paneles->addWidget(l.panel, 1);
  }
  filaPaneles_ = fila;
  pila->addWidget(fila);
  divisor->alCambiar = [this](double alto) { fijarAltoPaneles(alto); };
  pila->addWidget(new BarraEstado(contexto_, contenido));

  QPalette p = contenido->palette();
  p.setColor(QPalette::Window, Paleta::fondo());
  contenido->setPalette(p);
  contenido->setAutoFillBackground(true);

  // The old content may be the sender of what started this rebuild: it goes on the next turn, a hidden
  // child of the window meanwhile, so its timers cannot outlive the window and read a context that is gone.
  if (auto* viejo = takeCentralWidget()) {
    viejo->setParent(this);
    viejo->deleteLater();
  }
  setCentralWidget(contenido);
  contenido_ = contenido;
  fijarAltoPaneles(DivisorPaneles::altoGuardado());
}

void VentanaPrincipal::fijarAltoPaneles(double alto) {
  if (filaPaneles_) filaPaneles_->setFixedHeight(static_cast<int>(std::lround(alto)));
}

void VentanaPrincipal::reconstruir() {
  menus_->construir();
  construirContenido();
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
  if (alPedirCierre && !alPedirCierre()) {
    evento->ignore();
    return;
  }
  evento->accept();
}

void VentanaPrincipal::showEvent(QShowEvent* evento) {
  QMainWindow::showEvent(evento);
  if (mostrada_) return;
  mostrada_ = true;
  if (alMostrarPrimeraVez) alMostrarPrimeraVez();
}

}  // namespace travia
