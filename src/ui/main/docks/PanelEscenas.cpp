/*
 * Lists the scenes of the edited canvas and turns clicks, menus and foot buttons into engine
 * calls. Nothing is changed locally: the engine's change signal leads to actualizar(), which
 * matches rows to scene ids and then refills each row. The rename is the exception, held in the
 * panel as an id plus the text typed so far. Rows write that text as the operator types, and
 * mostrarFila() decides from the id whether a row shows its label or its field.
 */
#include "ui/main/docks/PanelEscenas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/BotonesLista.h"
#include "ui/kit/ListaDesplazable.h"
#include "ui/kit/Paleta.h"

namespace travia {

FilaEscena::FilaEscena(PanelEscenas& panel, Uuid id) : panel_(panel), id_(id) {
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 0, 0, 0);
  nombre_ = new QLabel(this);
  campo_ = new QLineEdit(this);
  campo_->hide();
  // With this policy Qt leaves the request to the parent, so a right click on the field opens the
  // row's menu instead of the usual text editing one.
  campo_->setContextMenuPolicy(Qt::NoContextMenu);
  programa_ = new QLabel(TQ("PROGRAMA"), this);
  programa_->setFont(Paleta::letra(8, QFont::Black));
  programa_->setContentsMargins(3, 1, 3, 1);
  mostrarPrograma(false, false);
  fila->addWidget(nombre_);
  fila->addWidget(campo_, 1);
  fila->addStretch(1);
  fila->addWidget(programa_);

  // textEdited fires for typing but not for setText, so filling the field from code does not write
  // back into the panel's text.
  connect(campo_, &QLineEdit::textEdited, this, [this](const QString& t) { panel_.nombre_ = t; });
  connect(campo_, &QLineEdit::returnPressed, this, [this] { panel_.confirmarRenombrar(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& donde) {
    QMenu* menu = crearMenu();
    // A new menu is built for each request, so it must delete itself on closing or they would
    // gather as children of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(donde));
  });
}

void FilaEscena::mostrarPrograma(bool visible, bool sobreResaltada) {
  programa_->setVisible(visible);
  QPalette p = programa_->palette();
  p.setColor(QPalette::WindowText, sobreResaltada ? QColor(Qt::white) : Paleta::rojo());
  p.setColor(QPalette::Window, Paleta::rojo());
  programa_->setPalette(p);
  // The red Window colour is always set but gets painted only with auto fill on, so the block
  // appears just on the highlighted row.
  programa_->setAutoFillBackground(sobreResaltada);
}

QMenu* FilaEscena::crearMenu() {
  auto* menu = new QMenu(this);
  // The handlers work on copies of the id and the panel pointer; `this` serves only as context, so
  // they are disconnected if the row is destroyed.
  const Uuid id = id_;
  PanelEscenas* panel = &panel_;
  menu->addAction(TQ("Renombrar"), this, [panel, id] { panel->empezarRenombrar(id); });
  menu->addAction(TQ("Duplicar"), this, [panel, id] { panel->contexto_.motor->duplicarEscena(id); });
  menu->addSeparator();
  menu->addAction(TQ("Quitar"), this, [panel, id] { panel->contexto_.motor->quitarEscena(id); });
  return menu;
}

void FilaEscena::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  panel_.contexto_.motor->elegirEscena(id_, panel_.contexto_.motor->lienzoEditado());
}

void FilaEscena::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  panel_.empezarRenombrar(id_);
}

PanelEscenas::PanelEscenas(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  contenido()->setSpacing(4);
  cabecera_ = new CabeceraPanel(QString(), this);
  contenido()->addWidget(cabecera_);
  const auto lista = crearListaDesplazable(this, 2);
  lista.columna->addStretch(1);
  filas_ = ListaPorId<Uuid, FilaEscena>(lista.columna);
  contenido()->addWidget(lista.area, 1);

  // A reference to the context's own engine pointer: the lambdas below that capture it stay valid
  // after the constructor returns, for as long as the context lives.
  auto& motor = contexto_.motor;
  BotonesLista::Acciones a;
  a.agregar = [&motor] { motor->agregarEscena(motor->lienzoEditado(), std::nullopt); };
  a.quitar = [&motor] {
    // With no edited scene on this canvas the button does nothing; the two move buttons follow the
    // same rule.
    if (auto id = motor->escenaEditada(motor->lienzoEditado())) motor->quitarEscena(*id);
  };
  a.subir = [&motor] {
    // Scenes are listed in document order, so up is -1; in the sources dock, listed topmost first,
    // up is 1.
    if (auto id = motor->escenaEditada(motor->lienzoEditado())) motor->moverEscena(*id, -1);
  };
  a.bajar = [&motor] {
    if (auto id = motor->escenaEditada(motor->lienzoEditado())) motor->moverEscena(*id, 1);
  };
  botones_ = new BotonesLista(std::move(a), this);
  contenido()->addWidget(botones_);

  actualizar();
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::coleccion) || contiene(aspectos, Aspectos::perfil) ||
        contiene(aspectos, Aspectos::lienzoEditado)) {
      actualizar();
    }
  });
}

void PanelEscenas::actualizar() {
  const auto& motor = *contexto_.motor;
  const Orientacion o = motor.lienzoEditado();
  cabecera_->setText(TQ("ESCENAS · {0}", T(textoDe(o))).toUpper());
  const auto escenas = motor.escenas(o);
  std::vector<Uuid> ids;
  for (const auto& e : escenas) ids.push_back(e.id);
  // A row is built from its id alone; names, highlight and marker are filled in below for new and
  // existing rows alike.
  filas_.sincronizar(ids, [this](const Uuid& id) { return new FilaEscena(*this, id); });

  const bool estudio = motor.perfil().general.modoEstudio;
  const auto programa = motor.escenaActual(o);
  const auto& previas = motor.coleccion().escenaVistaPrevia;
  // Previews are stored under the canvas's text, so the key must be that same text; a canvas
  // without an entry has no preview row.
  const auto previa = previas.find(std::string(textoDe(o)));
  for (const auto& e : escenas) {
    FilaEscena* f = filas_.fila(e.id);
    const bool enPrograma = programa == e.id;
    const bool enPrevia = estudio && previa != previas.end() && previa->second == e.id;
    f->nombre_->setText(aQ(e.nombre));
    // With studio mode on, program A and preview B, row B is highlighted and A carries the marker
    // in red letters. If both are A, that row is highlighted and its marker turns white on red.
    // With studio mode off, A is highlighted and no marker shows.
    const bool resaltada = estudio ? enPrevia : enPrograma;
    f->establecerResaltada(resaltada);
    f->mostrarPrograma(estudio && enPrograma, resaltada);
    mostrarFila(*f);
  }
}

void PanelEscenas::mostrarFila(FilaEscena& f) {
  const bool editando = renombrando_ == f.id_;
  // Only a field about to appear is filled. Refilling a visible one on every refresh would disturb
  // the cursor while the operator types, and a row created again mid-rename gets the typed text
  // back from here.
  if (editando && !f.campo_->isVisible()) f.campo_->setText(nombre_);
  f.campo_->setVisible(editando);
  f.nombre_->setVisible(!editando);
}

void PanelEscenas::empezarRenombrar(const Uuid& escena) {
  const auto escenas = contexto_.motor->escenas(contexto_.motor->lienzoEditado());
  const auto it = std::find_if(escenas.begin(), escenas.end(), [&](const auto& e) { return e.id == escena; });
  if (it == escenas.end()) return;
  // A rename in progress on another row is abandoned unsaved.
  const std::optional<Uuid> anterior = renombrando_;
  nombre_ = aQ(it->nombre);
  // Set before the earlier row is shown again, because mostrarFila() compares against it to turn
  // that row back into a label.
  renombrando_ = escena;
  if (anterior) {
    if (FilaEscena* f = filas_.fila(*anterior)) mostrarFila(*f);
  }
  if (FilaEscena* f = filas_.fila(escena)) {
    // Needed when the scene is already being renamed: its field is visible, so mostrarFila() would
    // leave the half-typed text in place.
    f->campo_->setText(nombre_);
    mostrarFila(*f);
    editarEnSitio(*f->campo_);
  }
}

void PanelEscenas::confirmarRenombrar() {
  if (!renombrando_) return;
  const Uuid id = *renombrando_;
  // Ended before the row is shown, so that the label returns; the id was copied first because this
  // empties it. A second Return then finds no rename and stops above.
  renombrando_.reset();
  if (FilaEscena* f = filas_.fila(id)) mostrarFila(*f);
  // The engine ignores an empty name, so the old one shows again.
  contexto_.motor->renombrarEscena(id, nombre_.toStdString());
}

}  // namespace travia
