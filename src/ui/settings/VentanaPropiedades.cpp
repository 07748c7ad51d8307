/*
 * Edits one source, looked up by id in the engine's collection at each use, so the dialog holds no
 * working copy. It shows one of two contents, told apart by editando_: the edit form, or a short
 * message when the source or its type can't be found. Writes go out through actualizarFuente and
 * come back as a collection change, on which actualizar refreshes the form or swaps the content.
 * reemplazarContenido clears the pointers into the old content, so it has to run before new ones
 * are stored.
 */
#include "ui/settings/VentanaPropiedades.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/MotorTravia.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuenteCapturaBase.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/settings/EditorAjustes.h"
#include "ui/settings/VistaFuenteTravia.h"

namespace travia {

namespace {

void colorear(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

// In a QDialog push buttons are auto-default, so Return could click whichever had the focus.
// Turning that off leaves Return to the button set as default.
QPushButton* boton(const QString& texto, QWidget* padre) {
  auto* b = new QPushButton(texto, padre);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

VentanaPropiedades::VentanaPropiedades(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre)
    : QDialog(padre), contexto_(contexto), id_(fuente) {
  auto* caja = new QVBoxLayout(this);
  caja->setContentsMargins(0, 0, 0, 0);
  caja->setSpacing(0);
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::coleccion)) actualizar();
  });
  // Rebuilt in place, labels and all, in the new language.
  connect(contexto_.puente, &PuenteMotor::idiomaCambiado, this, [this] {
    const auto original = original_;
    // Both steps force a build: with editando_ false actualizar makes a new form, and with no
    // contenido_ it makes the missing-source message again.
    editando_ = false;
    reemplazarContenido(nullptr);
    actualizar();
    // Still the same sheet: "Cancelar" returns to where it opened.
    if (editando_) original_ = original;
  });
  // A source sets its warning on its own (a lost device, a missing access),
  // without any change of the collection.
  auto* reloj = new QTimer(this);
  connect(reloj, &QTimer::timeout, this, &VentanaPropiedades::actualizarAviso);
  reloj->start(500);
  actualizar();
}

// Hides the old content and drops it. Deletion waits for the event loop because the call may come
// from a signal of a widget inside that content; the pointers are nulled now, so nothing reaches
// the old widgets meanwhile. With a null nuevo the dialog stays empty until the next build.
void VentanaPropiedades::reemplazarContenido(QWidget* nuevo) {
  if (contenido_) {
    contenido_->hide();
    contenido_->deleteLater();
  }
  contenido_ = nuevo;
  nombre_ = nullptr;
  editor_ = nullptr;
  vista_ = nullptr;
  titulo_ = nullptr;
  filaAviso_ = nullptr;
  aviso_ = nullptr;
  predeterminados_ = cancelar_ = aceptar_ = nullptr;
  if (nuevo) layout()->addWidget(nuevo);
}

void VentanaPropiedades::actualizar() {
  const auto fuente = contexto_.motor->coleccion().fuente(id_);
  const TipoFuenteCaptura* tipo = fuente ? CatalogoFuentes::tipo(fuente->tipo) : nullptr;
  // A source whose type the catalogue lacks has no schema to build from, so it gets the same
  // content as a missing one.
  if (!fuente || !tipo) {
    // Built only on leaving the form or when nothing shows yet; later collection changes leave the
    // message alone.
    if (editando_ || !contenido_) construirAusente();
    editando_ = false;
    return;
  }
  if (!editando_) {
    construirEdicion(*fuente, *tipo);
    return;
  }
  titulo_->setText(TQ("Propiedades de «{0}»", fuente->nombre));
  // A keystroke in the field comes back here with the same text and must not disturb the cursor.
  // Only a name changed elsewhere is set, and as setText emits no textEdited, it isn't written
  // back to the collection.
  if (nombre_->text() != aQ(fuente->nombre)) {
    const int cursor = nombre_->cursorPosition();
    nombre_->setText(aQ(fuente->nombre));
    nombre_->setCursorPosition(cursor);
  }
  editor_->refrescar();
  actualizarAviso();
}

void VentanaPropiedades::construirEdicion(const DefinicionFuente& fuente, const TipoFuenteCaptura& tipo) {
  auto* contenido = new QWidget(this);
  contenido->setAutoFillBackground(true);
  QPalette fondo = contenido->palette();
  fondo.setColor(QPalette::Window, Paleta::fondo());
  contenido->setPalette(fondo);
  reemplazarContenido(contenido);
  editando_ = true;
  // Cancel returns to the source as it was when this content first showed.
  original_ = fuente;
  auto* columna = new QVBoxLayout(contenido);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);

  auto* cabecera = new QHBoxLayout;
  cabecera->setContentsMargins(12, 12, 12, 12);
  auto* icono = new QLabel(contenido);
  icono->setPixmap(Iconos::icono(aQ(tipo.icono), Paleta::deckA()).pixmap(16, 16));
  cabecera->addWidget(icono);
  titulo_ = new QLabel(TQ("Propiedades de «{0}»", fuente.nombre), contenido);
  titulo_->setFont(Paleta::letra(13, QFont::Bold));
  // The name is free text; automatic detection could read tags in it as formatting.
  titulo_->setTextFormat(Qt::PlainText);
  cabecera->addWidget(titulo_);
  cabecera->addStretch(1);
  auto* nombreTipo = new QLabel(TQ(tipo.nombre), contenido);
  nombreTipo->setFont(Paleta::letra(10));
  colorear(nombreTipo, Paleta::texto2());
  cabecera->addWidget(nombreTipo);
  columna->addLayout(cabecera);

  vista_ = new VistaFuenteTravia(contexto_.motor, id_, false, contenido);
  vista_->setFixedHeight(190);
  columna->addWidget(vista_);

  // There is no system page that grants a capture access here, so the
  // warning itself says what to do and no button opens anything.
  filaAviso_ = new QWidget(contenido);
  auto* lineaAviso = new QHBoxLayout(filaAviso_);
  lineaAviso->setContentsMargins(12, 6, 12, 0);
  auto* triangulo = new QLabel(filaAviso_);
  triangulo->setPixmap(Iconos::icono(QStringLiteral("exclamationmark.triangle.fill"), Paleta::naranja()).pixmap(12, 12));
  lineaAviso->addWidget(triangulo, 0, Qt::AlignTop);
  aviso_ = new QLabel(filaAviso_);
  aviso_->setFont(Paleta::letra(10));
  aviso_->setWordWrap(true);
  aviso_->setTextFormat(Qt::PlainText);
  colorear(aviso_, Paleta::naranja());
  lineaAviso->addWidget(aviso_, 1);
  columna->addWidget(filaAviso_);

  auto* desplazable = new QScrollArea(contenido);
  desplazable->setWidgetResizable(true);
  desplazable->setFrameShape(QFrame::NoFrame);
  desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // No parent here: setWidget below hands it to the scroll area. Only this form scrolls, so
  // preview, warning and buttons stay in view.
  auto* formulario = new QWidget;
  auto* filas = new QVBoxLayout(formulario);
  filas->setContentsMargins(14, 14, 14, 14);
  filas->setSpacing(10);
  auto* filaNombre = new QHBoxLayout;
  filaNombre->setSpacing(10);
  auto* etiquetaNombre = new QLabel(TQ("Nombre"), formulario);
  etiquetaNombre->setFixedWidth(170);
  etiquetaNombre->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  colorear(etiquetaNombre, Paleta::texto2());
  filaNombre->addWidget(etiquetaNombre);
  nombre_ = new QLineEdit(aQ(fuente.nombre), formulario);
  // Every keystroke is a write, as typed: no trimming, no check.
  connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& texto) {
    contexto_.motor->actualizarFuente(id_,
                            [nombre = texto.toStdString()](DefinicionFuente& d) { d.nombre = nombre; });
  });
  filaNombre->addWidget(nombre_, 1);
  filas->addLayout(filaNombre);
  // The editor gets the means to read and write instead of a dictionary: leer fetches the current
  // settings at each call, or an empty dictionary once the source is gone.
  editor_ = new EditorAjustes(
      *contexto_.costuras, tipo.propiedades,
      EnlaceAjustes{
          .leer =
              [this] {
                const auto f = contexto_.motor->coleccion().fuente(id_);
                return f ? f->ajustes : DiccionarioAjustes{};
              },
          .escribir =
              [this](DiccionarioAjustes d) {
                // The inner function moves out of d through a reference, so it must run at most
                // once and before actualizarFuente returns.
                contexto_.motor->actualizarFuente(id_,
                                        [&d](DefinicionFuente& f) { f.ajustes = std::move(d); });
              }},
      tipo.ajustesPorDefecto,
      [this](const std::string& clave) {
        if (auto viva = contexto_.motor->fuenteViva(id_)) CatalogoFuentes::ejecutarAccion(clave, *viva);
      },
      formulario);
  filas->addWidget(editor_);
  filas->addStretch(1);
  desplazable->setWidget(formulario);
  columna->addWidget(desplazable, 1);

  auto* botones = new QHBoxLayout;
  botones->setContentsMargins(12, 12, 12, 12);
  predeterminados_ = boton(TQ("Valores predeterminados"), contenido);
  // The defaults are copied into the connection because the click comes after this call and its
  // tipo reference have ended. They replace the whole dictionary, so a key outside them
  // disappears; the name stays.
  connect(predeterminados_, &QPushButton::clicked, this, [this, defectos = tipo.ajustesPorDefecto] {
    contexto_.motor->actualizarFuente(id_, [&defectos](DefinicionFuente& f) { f.ajustes = defectos; });
  });
  botones->addWidget(predeterminados_);
  botones->addStretch(1);
  cancelar_ = boton(TQ("Cancelar"), contenido);
  connect(cancelar_, &QPushButton::clicked, this, &VentanaPropiedades::reject);
  botones->addWidget(cancelar_);
  aceptar_ = boton(TQ("Aceptar"), contenido);
  aceptar_->setDefault(true);
  connect(aceptar_, &QPushButton::clicked, this, &VentanaPropiedades::accept);
  botones->addWidget(aceptar_);
  columna->addLayout(botones);
  // Fills the warning now, instead of up to half a second later at the timer's next turn.
  actualizarAviso();
}

void VentanaPropiedades::construirAusente() {
  auto* contenido = new QWidget(this);
  reemplazarContenido(contenido);
  auto* columna = new QVBoxLayout(contenido);
  columna->addWidget(new QLabel(TQ("La fuente ya no existe."), contenido));
  auto* cerrar = boton(TQ("Cerrar"), contenido);
  connect(cerrar, &QPushButton::clicked, this, &VentanaPropiedades::accept);
  columna->addWidget(cerrar);
  columna->addStretch(1);
}

// The timer calls this whichever content shows, so the label is checked first: it is null beside
// the missing-source message.
void VentanaPropiedades::actualizarAviso() {
  if (!aviso_) return;
  std::optional<std::string> texto;
  if (auto* base = dynamic_cast<FuenteCapturaBase*>(contexto_.motor->fuenteViva(id_).get())) texto = base->aviso();
  // Shown as the source words it, already translated.
  const QString mostrado = texto ? aQ(*texto) : QString();
  if (aviso_->text() != mostrado) aviso_->setText(mostrado);
  filaAviso_->setVisible(texto.has_value());
}

void VentanaPropiedades::reject() {
  // Nothing is written when the close button led here, or when the message shows and there is no
  // source to restore. Otherwise the whole definition goes back, not just the edited fields:
  // opened as "Prueba" and typed to "PruebaXY", the name is "Prueba" again.
  if (!cerrandoVentana_ && editando_ && original_) {
    contexto_.motor->actualizarFuente(id_, [o = *original_](DefinicionFuente& f) { f = o; });
  }
  QDialog::reject();
}

void VentanaPropiedades::closeEvent(QCloseEvent* evento) {
  // The window's own close button keeps the edits; only "Cancelar" and
  // Escape undo them.
  cerrandoVentana_ = true;
  // QDialog::closeEvent calls the virtual reject() on a visible dialog, which would undo the
  // edits; the flag stops that. It is cleared afterwards so that Cancel still undoes if the dialog
  // is shown again.
  QDialog::closeEvent(evento);
  cerrandoVentana_ = false;
}

QDialog* crearVentanaPropiedades(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre) {
  return new VentanaPropiedades(contexto, fuente, padre);
}

}  // namespace travia
