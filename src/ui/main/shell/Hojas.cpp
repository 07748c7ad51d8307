/*
 * Keeps three window-modal dialogs in step with flags held by the engine. A change in the windows
 * aspect runs the synchronising pass, which compares each flag with the dialog now open and closes
 * or creates as needed. In the other direction, a dialog finished by the operator empties its
 * pointer here and then clears its flag in the engine. One boolean, set during the pass and on
 * destruction, keeps the two directions from triggering each other.
 */
#include "ui/main/shell/Hojas.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/settings/VentanaAjustes.h"
#include "ui/settings/VentanaFiltros.h"
#include "ui/settings/VentanaPropiedades.h"

namespace travia {

namespace {

// open() returns at once, so callers connect finished() beforehand. Deletion on close stays off
// because this class deletes the dialogs itself with deleteLater().
void presentar(QDialog* hoja, QSize tamano) {
  hoja->setWindowModality(Qt::WindowModal);
  hoja->setFixedSize(tamano);
  hoja->setAttribute(Qt::WA_DeleteOnClose, false);
  hoja->open();
}

}  // namespace

Hojas::Hojas(ContextoVentana& contexto, QWidget* ventana) : QObject(ventana), contexto_(contexto), ventana_(ventana) {
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::ventanas)) sincronizar();
  });
}

Hojas::~Hojas() {
  // The window takes its dialogs with it; none of them may write a flag on the way.
  sincronizando_ = true;
}

// Only builds the dialog; sincronizar() connects finished() and shows it.
QDialog* Hojas::abrirAjustes() {
  auto* hoja = new QDialog(ventana_);
  auto* caja = new QVBoxLayout(hoja);
  caja->setContentsMargins(0, 0, 0, 0);
  caja->setSpacing(0);
  caja->addWidget(crearVentanaAjustes(contexto_, hoja), 1);
  auto* barra = new QHBoxLayout;
  barra->setContentsMargins(10, 10, 10, 10);
  barra->addStretch(1);
  auto* cerrar = new QPushButton(TQ("Cerrar"), hoja);
  // A push button in a dialog is an auto-default one, so Enter in a settings field could otherwise
  // press it and close the sheet.
  cerrar->setAutoDefault(false);
  connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
  // The tabs above rebuild themselves on a language switch; the bar stays, so its button follows on its own.
  connect(contexto_.puente, &PuenteMotor::idiomaCambiado, cerrar, [cerrar] { cerrar->setText(TQ("Cerrar")); });
  barra->addWidget(cerrar);
  caja->addLayout(barra);
  return hoja;
}

void Hojas::sincronizar() {
  if (sincronizando_) return;
  sincronizando_ = true;
  auto& motor = *contexto_.motor;
  if (motor.mostrarAjustes() && !ajustes_) {
    ajustes_ = abrirAjustes();
    QDialog* hoja = ajustes_;
    connect(hoja, &QDialog::finished, this, [this, hoja] { alTerminar(hoja); });
    presentar(hoja, {900, 640});
  } else if (!motor.mostrarAjustes() && ajustes_) {
    cerrar(ajustes_);
  }
  // The references point at the members, so the loop below updates the object's own state through
  // them.
  struct Fuente {
    std::optional<Uuid> deseado;
    std::optional<Uuid>& abierto;
    QPointer<QDialog>& hoja;
    QDialog* (*crear)(ContextoVentana&, const Uuid&, QWidget*);
    QSize tamano;
  };
  Fuente fuentes[] = {
      {motor.propiedadesDe(), propiedadesDe_, propiedades_, &crearVentanaPropiedades, {640, 600}},
      {motor.filtrosDe(), filtrosDe_, filtros_, &crearVentanaFiltros, {860, 600}},
  };
  for (auto& f : fuentes) {
    // A sheet already showing the wanted source stays. If filters are open for A and the flag now
    // names B, A's sheet is closed, B is recorded and a new sheet is created; with no source
    // wanted, it stops after closing.
    if (f.hoja && f.abierto == f.deseado) continue;
    if (f.hoja) cerrar(f.hoja);
    f.abierto = f.deseado;
    if (!f.deseado) continue;
    f.hoja = f.crear(contexto_, *f.deseado, ventana_);
    QDialog* hoja = f.hoja;
    connect(hoja, &QDialog::finished, this, [this, hoja] { alTerminar(hoja); });
    presentar(hoja, f.tamano);
  }
  sincronizando_ = false;
}

void Hojas::cerrar(QPointer<QDialog>& hoja) {
  // Copied first, because the parameter refers to the member that the next line empties.
  QDialog* d = hoja;
  hoja = nullptr;
  // Closed while its flag is already cleared: finished() must not write it again.
  d->disconnect(this);
  d->close();
  d->deleteLater();
}

// Tells the sheets apart by pointer. Each branch empties its member before writing the flag, so
// the next pass finds no sheet and no request, and has nothing to close.
void Hojas::alTerminar(QDialog* hoja) {
  if (sincronizando_) return;
  auto& motor = *contexto_.motor;
  // The engine announces the cleared flag later; the sheet is already gone by then.
  if (hoja == ajustes_) {
    ajustes_ = nullptr;
    motor.establecerMostrarAjustes(false);
  } else if (hoja == propiedades_) {
    propiedades_ = nullptr;
    propiedadesDe_.reset();
    motor.establecerPropiedadesDe(std::nullopt);
  } else if (hoja == filtros_) {
    filtros_ = nullptr;
    filtrosDe_.reset();
    motor.establecerFiltrosDe(std::nullopt);
  } else {
    return;
  }
  // Deferred to the event loop because the dialog is still emitting finished() here.
  hoja->deleteLater();
}

}  // namespace travia
