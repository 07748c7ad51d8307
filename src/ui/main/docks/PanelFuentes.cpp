/*
 * Shows the elements of the edited canvas as rows and sends selection, visibility, lock, order and
 * rename requests to the engine. An element points to a source or to a nested scene by the same id
 * field, and much of the code turns on which of the two it finds. actualizar() matches rows to
 * element ids, hands each row a fresh copy of its element through mostrar(), and then lets
 * mostrarFila() choose between label and field. Source properties and filters are opened by
 * telling the engine which source they are for.
 */
#include "ui/main/docks/PanelFuentes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/MotorTravia.h"
#include "sources/CatalogoFuentes.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/BotonesLista.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/ListaDesplazable.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Rotulos.h"
#include "ui/main/docks/MenuAgregarFuente.h"

namespace travia {

namespace {

// Icon key for elements that resolve to no source, and for sources whose type the catalogue does
// not know.
const QString iconoEscena = QStringLiteral("square.stack.3d.up");

}  // namespace

FilaFuente::FilaFuente(PanelFuentes& panel, Uuid elemento) : panel_(panel), id_(elemento) {
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 0, 0, 0);
  fila->setSpacing(6);
  icono_ = new QLabel(this);
  // A fixed width keeps the names aligned whatever the shape of each icon.
  icono_->setFixedWidth(16);
  icono_->setAlignment(Qt::AlignCenter);
  nombre_ = new QLabel(this);
  nombre_->setFont(Paleta::letra(12));
  campo_ = new QLineEdit(this);
  campo_->hide();
  campo_->setContextMenuPolicy(Qt::NoContextMenu);
  visible_ = botonIcono(QStringLiteral("eye"), TQ("Mostrar/ocultar"), this);
  bloqueo_ = botonIcono(QStringLiteral("lock.open"), TQ("Bloquear"), this);
  fila->addWidget(icono_);
  fila->addWidget(nombre_);
  fila->addWidget(campo_, 1);
  fila->addStretch(1);
  fila->addWidget(visible_);
  fila->addWidget(bloqueo_);

  // The button handlers hold the engine pointer and the id, not the row's copy of the element.
  MotorTravia* motor = panel_.contexto_.motor.get();
  const Uuid id = id_;
  // The flag is flipped inside the edit, on the definition the engine hands over, so the result
  // does not depend on what the row last displayed.
  connect(visible_, &QToolButton::clicked, this,
          [motor, id] { motor->actualizarElemento(id, [](DefinicionElemento& d) { d.visible = !d.visible; }); });
  connect(bloqueo_, &QToolButton::clicked, this,
          [motor, id] { motor->actualizarElemento(id, [](DefinicionElemento& d) { d.bloqueado = !d.bloqueado; }); });
  connect(campo_, &QLineEdit::textEdited, this, [this](const QString& t) { panel_.nombre_ = t; });
  connect(campo_, &QLineEdit::returnPressed, this, [this] { panel_.confirmarRenombrar(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& donde) {
    QMenu* menu = crearMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(donde));
  });
}

// Looks up the source behind the row's element by id on every call. It gives nothing for a nested
// scene or a source that is gone, and callers use that to withhold rename, filters and properties.
// It relies on el_, so it means something only after mostrar() has run.
std::optional<DefinicionFuente> FilaFuente::fuente() const {
  const auto& fuentes = panel_.contexto_.motor->coleccion().fuentes;
  const auto it = std::find_if(fuentes.begin(), fuentes.end(), [&](const auto& f) { return f.id == el_.fuente; });
  if (it == fuentes.end()) return std::nullopt;
  return *it;
}

// Fills the row from `el` and keeps the copy and its canvas for later clicks and lookups. The
// reference is tried as a source first, then as a scene; one that matches neither shows "?" with
// the scene icon.
void FilaFuente::mostrar(const DefinicionElemento& el, Orientacion o) {
  el_ = el;
  o_ = o;
  const auto& motor = *panel_.contexto_.motor;
  const auto f = fuente();
  QString texto = QStringLiteral("?");
  claveIcono_ = iconoEscena;
  if (f) {
    texto = aQ(f->nombre);
    // An unknown type keeps the source's name but falls back to the scene icon set above.
    if (const auto* t = CatalogoFuentes::tipo(f->tipo)) claveIcono_ = aQ(t->icono);
  } else {
    const auto& escenas = motor.coleccion().escenas;
    const auto e = std::find_if(escenas.begin(), escenas.end(), [&](const auto& s) { return s.id == el.fuente; });
    if (e != escenas.end()) texto = aQ(e->nombre);
  }
  nombre_->setText(texto);
  icono_->setPixmap(Iconos::icono(claveIcono_, Paleta::texto2()).pixmap(14, 14));
  QPalette p = nombre_->palette();
  // The colour is taken anew from the row on each refresh and only its alpha varies: 0.45 for a
  // hidden element, 1 for a visible one.
  QColor c = palette().color(QPalette::WindowText);
  c.setAlphaF(el.visible ? 1.0F : 0.45F);
  p.setColor(QPalette::WindowText, c);
  nombre_->setPalette(p);
  visible_->setIcon(Iconos::icono(el.visible ? QStringLiteral("eye") : QStringLiteral("eye.slash"), Paleta::texto2()));
  bloqueo_->setIcon(
      Iconos::icono(el.bloqueado ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"), Paleta::texto2()));
  // Selection is kept per canvas, hence the lookup with this row's canvas.
  establecerResaltada(motor.seleccion(o) == el.id);
}

QMenu* FilaFuente::crearMenu() {
  auto* menu = new QMenu(this);
  MotorTravia* motor = panel_.contexto_.motor.get();
  PanelFuentes* panel = &panel_;
  const Uuid id = id_;
  // Without a source behind it, as with a nested scene, the menu offers only show or hide and
  // remove.
  if (const auto f = fuente()) {
    const Uuid fuenteId = f->id;
    menu->addAction(TQ("Renombrar"), this, [panel, id] { panel->empezarRenombrar(id); });
    menu->addAction(TQ("Filtros…"), this, [motor, fuenteId] { motor->establecerFiltrosDe(fuenteId); });
    menu->addAction(TQ("Propiedades…"), this, [motor, fuenteId] { motor->establecerPropiedadesDe(fuenteId); });
    menu->addSeparator();
  }
  menu->addAction(el_.visible ? TQ("Ocultar") : TQ("Mostrar"), this,
                  [motor, id] { motor->actualizarElemento(id, [](DefinicionElemento& d) { d.visible = !d.visible; }); });
  menu->addAction(TQ("Quitar"), this, [motor, id] { motor->quitarElemento(id); });
  return menu;
}

void FilaFuente::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  auto& motor = *panel_.contexto_.motor;
  // Acts on the canvas the row was last filled for, not on the one the engine is editing at the
  // time of the click.
  motor.establecerSeleccion(o_, id_);
  motor.establecerLienzoEditado(o_);
}

void FilaFuente::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // On a nested scene or a missing source a double click opens nothing.
  if (const auto f = fuente()) panel_.contexto_.motor->establecerPropiedadesDe(f->id);
}

PanelFuentes::PanelFuentes(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  contenido()->setSpacing(4);
  contenido()->addWidget(new CabeceraPanel(TQ("FUENTES"), this));
  const auto lista = crearListaDesplazable(this, 2);
  pista_ = crearLeyenda(TQ("No hay fuentes. Pulsa + para agregar pantalla, cámara, micrófono, video, imagen, texto…"), this);
  pista_->setContentsMargins(8, 8, 8, 8);
  lista.columna->addWidget(pista_);
  lista.columna->addStretch(1);
  filas_ = ListaPorId<Uuid, FilaFuente>(lista.columna);
  contenido()->addWidget(lista.area, 1);

  BotonesLista::Acciones a;
  a.agregarMenu = new MenuAgregarFuente(contexto_);
  a.quitar = [this] { contexto_.motor->quitarSeleccionado(contexto_.motor->lienzoEditado()); };
  a.propiedades = [this] {
    conSeleccion([this](const Uuid& id) {
      // The element is looked up when the button is pressed, and one that no longer exists ends
      // the action quietly.
      const auto el = contexto_.motor->definicionElemento(id);
      if (!el) return;
      const auto& fuentes = contexto_.motor->coleccion().fuentes;
      // A nested scene or a missing source has no properties to open.
      if (std::any_of(fuentes.begin(), fuentes.end(), [&](const auto& f) { return f.id == el->fuente; })) {
        contexto_.motor->establecerPropiedadesDe(el->fuente);
      }
    });
  };
  // Up is drawn later: one step towards the top of the scene's list.
  a.subir = [this] { conSeleccion([this](const Uuid& id) { contexto_.motor->moverElemento(id, 1); }); };
  a.bajar = [this] { conSeleccion([this](const Uuid& id) { contexto_.motor->moverElemento(id, -1); }); };
  botones_ = new BotonesLista(std::move(a), this);
  contenido()->addWidget(botones_);

  actualizar();
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::coleccion) || contiene(aspectos, Aspectos::perfil) ||
        contiene(aspectos, Aspectos::lienzoEditado) || contiene(aspectos, Aspectos::seleccion)) {
      actualizar();
    }
  });
}

// Runs `accion` on the selected element of the edited canvas, read at the moment of the call; with
// no selection it does nothing, so the buttons using it need no check of their own.
void PanelFuentes::conSeleccion(const std::function<void(const Uuid&)>& accion) {
  if (const auto id = contexto_.motor->seleccion(contexto_.motor->lienzoEditado())) accion(*id);
}

void PanelFuentes::actualizar() {
  const auto& motor = *contexto_.motor;
  const Orientacion o = motor.lienzoEditado();
  const auto elementos = motor.elementos(o);
  std::vector<Uuid> ids;
  for (const auto& e : elementos) ids.push_back(e.id);
  filas_.sincronizar(ids, [this](const Uuid& id) { return new FilaFuente(*this, id); });
  for (const auto& e : elementos) {
    FilaFuente* f = filas_.fila(e.id);
    // Must come before mostrarFila(), which asks the row for its source and so needs the element
    // stored here. The other way round, a new row would be judged on an empty element and an old
    // one on stale data.
    f->mostrar(e, o);
    mostrarFila(*f);
  }
  // The hint stands in for the rows and shows exactly when there are none.
  pista_->setVisible(elementos.empty());
}

void PanelFuentes::mostrarFila(FilaFuente& f) {
  // The source has to exist as well: if it disappears mid-rename, the row goes back to its label
  // although the rename is still recorded.
  const bool editando = renombrando_ == f.id_ && f.fuente().has_value();
  if (editando && !f.campo_->isVisible()) f.campo_->setText(nombre_);
  f.campo_->setVisible(editando);
  f.nombre_->setVisible(!editando);
}

void PanelFuentes::empezarRenombrar(const Uuid& elemento) {
  FilaFuente* f = filas_.fila(elemento);
  // No row for the id, or no source behind it, leaves any rename already in progress untouched.
  if (!f) return;
  const auto fuente = f->fuente();
  if (!fuente) return;
  // Remembered so that the earlier row can return to its label once renombrando_ names the new
  // one; its typed text is overwritten and never saved.
  const std::optional<Uuid> anterior = renombrando_;
  nombre_ = aQ(fuente->nombre);
  renombrando_ = elemento;
  if (anterior) {
    if (FilaFuente* a = filas_.fila(*anterior)) mostrarFila(*a);
  }
  f->campo_->setText(nombre_);
  mostrarFila(*f);
  editarEnSitio(*f->campo_);
}

void PanelFuentes::confirmarRenombrar() {
  if (!renombrando_) return;
  // Fetched before the reset, which clears the id it needs. If the row has gone, the rename still
  // ends and the typed text is not stored.
  FilaFuente* f = filas_.fila(*renombrando_);
  renombrando_.reset();
  if (!f) return;
  mostrarFila(*f);
  const auto fuente = f->fuente();
  if (!fuente) return;
  // Stored as typed, empty included: the source keeps whatever the operator wrote.
  const std::string nombre = nombre_.toStdString();
  // The name belongs to the source, not to the element, so every row that refers to this source
  // shows the new one after the refresh.
  contexto_.motor->actualizarFuente(fuente->id, [&](DefinicionFuente& d) { d.nombre = nombre; });
}

}  // namespace travia
