/*
 * Turns a settings schema into a column of rows and carries values between their controls and the
 * owner's binding. construir makes the widgets, then refrescar reads the settings and decides
 * which rows show and what their controls display. A control's change comes back through poner or
 * ponerDirecto, which store the whole dictionary at once but leave the redraw to a zero-delay
 * timer, so a control is not refreshed inside its own signal. Option lists load on a separate
 * path: showEvent starts a pass, hideEvent stops it, and a stored list asks for the same deferred
 * refresh.
 */
#include "ui/settings/EditorAjustes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/Idioma.h"
#include "ui/base/Costuras.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"
#include "ui/settings/ModeloEditorAjustes.h"

namespace travia {

namespace {
using C = ControlAjusteCaptura;
// Used twice: as the label's fixed width, and with the row's spacing of 10 as the warning's left
// margin, 180, so that warnings start under the control.
constexpr int anchoEtiqueta = 170;
}  // namespace

// The loader is handed callbacks into this object rather than copies, so after cambiar its next
// call sees the new schema, binding and defaults.
EditorAjustes::EditorAjustes(Costuras& costuras, std::vector<DescripcionAjusteCaptura> propiedades,
                             EnlaceAjustes ajustes, DiccionarioAjustes porDefecto, Accion accion, QWidget* padre,
                             CargaListasAjustes::Consulta consulta)
    : QWidget(padre),
      costuras_(costuras),
      propiedades_(std::move(propiedades)),
      ajustes_(std::move(ajustes)),
      porDefecto_(std::move(porDefecto)),
      accion_(std::move(accion)),
      carga_(
          CargaListasAjustes::Enlaces{
              .esquema = [this]() -> const std::vector<DescripcionAjusteCaptura>& { return propiedades_; },
              .ajustes = [this] { return ajustesConDefectos(ajustes_.leer(), porDefecto_); },
              .alGuardar = [this](const std::string&) { programarRefresco(); },
          },
          std::move(consulta)),
      columna_(new QVBoxLayout(this)) {
  columna_->setContentsMargins(0, 0, 0, 0);
  columna_->setSpacing(9);
  columna_->setAlignment(Qt::AlignTop);
  construir();
  // The labels are translated as they are built; the change may come from a
  // control inside this editor, so the rows are built again only afterwards.
  QPointer<EditorAjustes> yo(this);
  idioma_ = Idioma::compartido().cambioActual().conectar([yo](IdiomaApp) {
    // The pointer is tested again when the timer fires, because the editor may be destroyed
    // between the language signal and the next turn of the event loop.
    QTimer::singleShot(0, yo, [yo] {
      if (yo) yo->construir();
    });
  });
}

namespace {
// Keeps a row's control alive for as long as the row's widgets: created after
// them as their sibling, it is destroyed after them.
class PortadorControl final : public QObject {
 public:
  PortadorControl(std::unique_ptr<ControlAjuste> control, QObject* padre)
      : QObject(padre), control_(std::move(control)) {}

 private:
  std::unique_ptr<ControlAjuste> control_;
};
}  // namespace

EditorAjustes::~EditorAjustes() {
  // Must come before the deletes below, since a field losing its focus there can still call poner
  // or ponerDirecto.
  cerrando_ = true;
  carga_.detener();
  // While the editor is whole, so nothing a dying row emits reaches freed memory.
  for (auto& f : filas_) {
    // Takes the control with it through its holder; the warning is a child of the editor, not of
    // the row, and so is deleted separately.
    delete f.linea;
    delete f.aviso;
  }
  filas_.clear();
}

void EditorAjustes::cambiar(std::vector<DescripcionAjusteCaptura> propiedades, EnlaceAjustes ajustes,
                            DiccionarioAjustes porDefecto) {
  propiedades_ = std::move(propiedades);
  ajustes_ = std::move(ajustes);
  porDefecto_ = std::move(porDefecto);
  construir();
}

void EditorAjustes::construir() {
  for (auto& f : filas_) {
    // Deferred: the change may come from inside one of these controls.
    f.linea->hide();
    f.linea->deleteLater();
    f.aviso->deleteLater();
  }
  // Emptied at once although the old widgets live on until the event loop deletes them, so lookups
  // by key find the new rows alone.
  filas_.clear();
  for (const auto& descripcion : propiedades_) {
    Fila f{.descripcion = descripcion, .linea = nullptr, .control = nullptr, .aviso = nullptr};
    f.linea = new QWidget(this);
    auto* linea = new QHBoxLayout(f.linea);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(10);
    const bool llevaEtiqueta = !descripcion.control.como<C::Casilla>() && !descripcion.control.como<C::Boton>();
    // Checkbox and button rows keep an empty label of the same width, so their controls line up
    // with the others.
    auto* etiqueta = new QLabel(llevaEtiqueta ? TQ(descripcion.etiqueta) : QString(), f.linea);
    etiqueta->setTextFormat(Qt::PlainText);
    // A long label wraps inside its column rather than being cut.
    etiqueta->setWordWrap(true);
    etiqueta->setFixedWidth(anchoEtiqueta);
    etiqueta->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = etiqueta->palette();
    p.setColor(QPalette::WindowText, Paleta::texto2());
    etiqueta->setPalette(p);
    linea->addWidget(etiqueta, 0, Qt::AlignTop);
    auto control = crearControlAjuste(descripcion, *this, f.linea);
    // Taken before ownership moves into the holder; it stays valid for as long as the row widget
    // exists.
    f.control = control.get();
    linea->addWidget(f.control->widget(), 1);
    new PortadorControl(std::move(control), f.linea);
    // Anywhere over the label and the control.
    f.linea->setToolTip(descripcion.ayuda ? TQ(*descripcion.ayuda) : QString());
    f.aviso = new QLabel(this);
    f.aviso->setFont(Paleta::letra(10));
    f.aviso->setWordWrap(true);
    f.aviso->setTextFormat(Qt::PlainText);
    f.aviso->setContentsMargins(anchoEtiqueta + 10, 0, 0, 0);
    QPalette pa = f.aviso->palette();
    pa.setColor(QPalette::WindowText, Paleta::naranja());
    f.aviso->setPalette(pa);
    columna_->addWidget(f.linea);
    columna_->addWidget(f.aviso);
    filas_.push_back(std::move(f));
  }
  // New rows have no visibility or warning text decided until this runs.
  refrescar();
}

void EditorAjustes::refrescar() {
  // Cleared first, so a timer already queued finds nothing to do after a direct call.
  refrescoPendiente_ = false;
  actuales_ = ajustes_.leer();
  for (auto& f : filas_) {
    const bool visible = !f.descripcion.visibleSi || f.descripcion.visibleSi->seCumple(actuales_, porDefecto_);
    f.linea->setVisible(visible);
    // Hidden rows are skipped; the refresh that shows one again also brings its control up to
    // date.
    if (visible) f.control->refrescar();
  }
  mostrarAvisos();
}

void EditorAjustes::mostrarAvisos() {
  for (auto& f : filas_) {
    // A hidden row keeps its warning for when it shows again; the text is the
    // list's own or the control's, already in the interface's words.
    const std::string* lista = carga_.aviso(f.descripcion.clave);
    const QString aviso = lista ? QString::fromStdString(*lista) : f.control->aviso();
    if (f.aviso->text() != aviso) f.aviso->setText(aviso);
    // isHidden reports the row's own state, whereas isVisible would be false for every row while
    // the editor itself is off screen.
    f.aviso->setVisible(!f.linea->isHidden() && !aviso.isEmpty());
  }
}

// Redraws the warnings alone, without reading the settings again or touching the controls.
void EditorAjustes::avisoCambiado() { mostrarAvisos(); }

void EditorAjustes::programarRefresco() {
  // Several writes in one turn of the event loop share a single refresh.
  if (refrescoPendiente_) return;
  refrescoPendiente_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refrescoPendiente_) refrescar();
  });
}

void EditorAjustes::poner(const std::string& clave, ValorAjuste valor, bool recarga) {
  if (cerrando_) return;
  // Read afresh before each write, so keys changed elsewhere since the last refresh are not
  // overwritten with old values.
  DiccionarioAjustes d = ajustes_.leer();
  d[clave] = std::move(valor);
  ajustes_.escribir(std::move(d));
  // Read back rather than kept from the local copy, so that valorActual answers with what the
  // owner holds even before the refresh runs.
  actuales_ = ajustes_.leer();
  if (recarga) {
    ++version_;
    // Off screen only the version moves; showEvent starts the pass later.
    if (isVisible()) carga_.iniciar();
  }
  programarRefresco();
}

// The same write as poner, but it leaves the version and the loaded lists alone.
void EditorAjustes::ponerDirecto(const std::string& clave, ValorAjuste valor) {
  if (cerrando_) return;
  DiccionarioAjustes d = ajustes_.leer();
  d[clave] = std::move(valor);
  ajustes_.escribir(std::move(d));
  actuales_ = ajustes_.leer();
  programarRefresco();
}

void EditorAjustes::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  // Picks up changes made elsewhere while the editor was hidden.
  refrescar();
  carga_.iniciar();
}

void EditorAjustes::hideEvent(QHideEvent* evento) {
  QWidget::hideEvent(evento);
  carga_.detener();
}

// Returns the first match. The pointer goes into filas_, so it is valid only until construir runs
// again.
const EditorAjustes::Fila* EditorAjustes::buscar(const std::string& clave) const {
  for (const auto& f : filas_) {
    if (f.descripcion.clave == clave) return &f;
  }
  return nullptr;
}

QWidget* EditorAjustes::fila(const std::string& clave) const {
  const Fila* f = buscar(clave);
  return f ? f->linea : nullptr;
}

QWidget* EditorAjustes::control(const std::string& clave) const {
  const Fila* f = buscar(clave);
  return f ? f->control->widget() : nullptr;
}

QLabel* EditorAjustes::aviso(const std::string& clave) const {
  const Fila* f = buscar(clave);
  return f ? f->aviso : nullptr;
}

const ValorAjuste* EditorAjustes::valorActual(const std::string& clave) const {
  return valorActualAjuste(actuales_, porDefecto_, clave);
}

const std::vector<OpcionAjusteCaptura>* EditorAjustes::listaCargada(const std::string& clave) const {
  return carga_.lista(clave);
}

void EditorAjustes::pulsarBoton(const std::string& clave) {
  if (accion_) accion_(clave);
}

QStringList EditorAjustes::elegirArchivos(const PeticionArchivos& peticion) {
  // With no picker installed the answer is an empty list, the same as a cancelled panel.
  return costuras_.elegirArchivos ? costuras_.elegirArchivos(window(), peticion) : QStringList{};
}

std::optional<QColor> EditorAjustes::elegirColor(const QColor& inicial, bool alfa) {
  return costuras_.elegirColor ? costuras_.elegirColor(window(), inicial, alfa) : std::nullopt;
}

}  // namespace travia
