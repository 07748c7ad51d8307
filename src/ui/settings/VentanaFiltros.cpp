/*
 * Builds the dialog that edits the filters of one source and keeps it in step with the engine.
 * Edits go to the engine through actualizarFuente, and actualizar() then reads the source again
 * from the collection and brings the two lists, their rows and the editor into line with it. The
 * same refresh runs when the bridge reports a collection change, so it must be harmless to repeat.
 * Rows are kept by filter id in filas_ and reused between refreshes. elegido_ holds the chosen
 * filter and editado_ the one the editor is loaded with; comparing them decides whether the editor
 * is reloaded or just refreshed.
 */
#include "ui/settings/VentanaFiltros.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Panel.h"
#include "ui/settings/EditorAjustes.h"
#include "ui/settings/FilaFiltro.h"
#include "ui/settings/VistaFuenteTravia.h"

namespace travia {

namespace {

bool esVideo(const std::string& tipo) {
  const auto& t = CatalogoFiltrosVideo::tipos();
  return std::any_of(t.begin(), t.end(), [&](const TipoFiltroVideo& v) { return v.tipoID == tipo; });
}

const FiltroAudioComposicion::Tipo* tipoAudio(const std::string& tipo) {
  for (const auto* a : CatalogoFiltrosAudio::tipos()) {
    if (a->tipoID == tipo) return a;
  }
  return nullptr;
}

// Looks in the video catalogue first, then in the audio one; a type found in neither gives an
// empty dictionary.
DiccionarioAjustes defectosDe(const std::string& tipo) {
  for (const auto& v : CatalogoFiltrosVideo::tipos()) {
    if (v.tipoID == tipo) return v.ajustesPorDefecto();
  }
  if (const auto* a = tipoAudio(tipo)) return a->ajustesPorDefecto();
  return {};
}

std::vector<DescripcionAjusteCaptura> propiedadesDe(const std::string& tipo) {
  for (const auto& v : CatalogoFiltrosVideo::tipos()) {
    if (v.tipoID == tipo) return v.propiedades();
  }
  if (const auto* a = tipoAudio(tipo)) return a->propiedades();
  return {};
}

// The pointer leads into fuente.filtros, so it is valid only while that source lives and its list
// is not changed. Null when no filter has the id.
const DefinicionFiltro* filtroCon(const DefinicionFuente& fuente, const Uuid& id) {
  const auto it = std::ranges::find(fuente.filtros, id, &DefinicionFiltro::id);
  return it == fuente.filtros.end() ? nullptr : &*it;
}

void pintarFondo(QWidget* w, const QColor& color) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
}

}  // namespace

// Both sections, the preview and the hint must exist before the closing actualizar(), which uses
// them all without checking for null.
VentanaFiltros::VentanaFiltros(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre)
    : QDialog(padre), contexto_(contexto), id_(fuente) {
  pintarFondo(this, Paleta::fondo());
  auto* caja = new QVBoxLayout(this);
  caja->setContentsMargins(0, 0, 0, 0);
  caja->setSpacing(0);

  // Everything but the closing button, which stays even when the source is gone.
  cuerpo_ = new QWidget(this);
  auto* columna = new QVBoxLayout(cuerpo_);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(0);
  titulo_ = new QLabel(cuerpo_);
  titulo_->setFont(Paleta::letra(13, QFont::Bold));
  titulo_->setTextFormat(Qt::PlainText);
  titulo_->setContentsMargins(12, 12, 12, 12);
  columna->addWidget(titulo_);

  auto* principal = new QHBoxLayout;
  principal->setSpacing(0);
  auto* lista = new QWidget(cuerpo_);
  lista->setFixedWidth(270);
  pintarFondo(lista, Paleta::panel());
  auto* columnaLista = new QVBoxLayout(lista);
  columnaLista->setContentsMargins(10, 10, 10, 10);
  columnaLista->setSpacing(6);
  video_ = crearSeccion(TQ("FILTROS DE EFECTOS (VIDEO)"), TQ("Agregar filtro de video"), true, lista);
  columnaLista->addWidget(video_.seccion);
  audio_ = crearSeccion(TQ("FILTROS DE AUDIO"), TQ("Agregar filtro de audio"), false, lista);
  audio_.seccion->setContentsMargins(0, 8, 0, 0);
  columnaLista->addWidget(audio_.seccion);
  columnaLista->addStretch(1);
  principal->addWidget(lista);

  auto* derecha = new QWidget(cuerpo_);
  columnaEditor_ = new QVBoxLayout(derecha);
  columnaEditor_->setContentsMargins(0, 0, 0, 0);
  columnaEditor_->setSpacing(0);
  vista_ = new VistaFuenteTravia(contexto_.motor, id_, true, derecha);
  vista_->setFixedHeight(220);
  columnaEditor_->addWidget(vista_);
  auto* desplazable = new QScrollArea(derecha);
  desplazable->setWidgetResizable(true);
  desplazable->setFrameShape(QFrame::NoFrame);
  desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  auto* interior = new QWidget;
  auto* columnaInterior = new QVBoxLayout(interior);
  columnaInterior->setContentsMargins(0, 0, 0, 0);
  // actualizarEditor finds the scrolled page through this label's parent and casts its layout to
  // QVBoxLayout, so the label must stay directly inside that page.
  indicacion_ = new QLabel(TQ("Elige o agrega un filtro"), interior);
  indicacion_->setContentsMargins(30, 30, 30, 30);
  indicacion_->setAlignment(Qt::AlignCenter);
  QPalette p = indicacion_->palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  indicacion_->setPalette(p);
  columnaInterior->addWidget(indicacion_);
  columnaInterior->addStretch(1);
  desplazable->setWidget(interior);
  columnaEditor_->addWidget(desplazable, 1);
  principal->addWidget(derecha, 1);
  columna->addLayout(principal, 1);
  caja->addWidget(cuerpo_, 1);

  auto* pie = new QHBoxLayout;
  pie->setContentsMargins(12, 12, 12, 12);
  pie->addStretch(1);
  cerrar_ = new QPushButton(TQ("Cerrar"), this);
  cerrar_->setDefault(true);
  connect(cerrar_, &QPushButton::clicked, this, &QDialog::accept);
  pie->addWidget(cerrar_);
  caja->addLayout(pie);

  // Other aspects are ignored, as what is shown here is read again on collection changes. With
  // this dialog as the context object, the connection ends when the dialog is destroyed.
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::coleccion)) actualizar();
  });
  actualizar();
}

// The returned struct holds plain pointers whose widgets belong to their Qt parents. The row
// layout starts empty above the add button and is filled by actualizarLista.
VentanaFiltros::Seccion VentanaFiltros::crearSeccion(const QString& titulo, const QString& agregar, bool video,
                                                     QWidget* padre) {
  Seccion s;
  s.seccion = new QWidget(padre);
  auto* columna = new QVBoxLayout(s.seccion);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(6);
  columna->addWidget(new Etiqueta(titulo, s.seccion));
  s.filas = new QVBoxLayout;
  s.filas->setSpacing(2);
  columna->addLayout(s.filas);
  auto* boton = new QToolButton(s.seccion);
  boton->setText(agregar);
  boton->setIcon(Iconos::icono(QStringLiteral("plus")));
  boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  boton->setPopupMode(QToolButton::InstantPopup);
  s.menu = new QMenu(boton);
  // Every type of the catalogue, also those the source already has.
  if (video) {
    for (const auto& t : CatalogoFiltrosVideo::tipos()) {
      // The lambda outlives the loop, so it holds its own copies of id and name. The menu text
      // goes through TQ, but nombreTipo itself is what gets stored in the filter. The explicit
      // this-> is needed because the parameter agregar hides the method.
      connect(s.menu->addAction(TQ(t.nombreTipo)), &QAction::triggered, this,
              [this, id = std::string(t.tipoID), nombre = std::string(t.nombreTipo)] { this->agregar(id, nombre); });
    }
  } else {
    for (const auto* t : CatalogoFiltrosAudio::tipos()) {
      connect(s.menu->addAction(TQ(t->nombreTipo)), &QAction::triggered, this,
              [this, id = std::string(t->tipoID), nombre = std::string(t->nombreTipo)] { this->agregar(id, nombre); });
    }
  }
  boton->setMenu(s.menu);
  columna->addWidget(boton, 0, Qt::AlignLeft);
  return s;
}

// The id is made here so that the new filter can be chosen right after it is appended. It goes to
// the end of the source's single filter list, and so comes last in its section.
void VentanaFiltros::agregar(const std::string& tipo, const std::string& nombre) {
  DefinicionFiltro nuevo{.id = Uuid::nuevo(), .tipo = tipo, .nombre = nombre, .activo = true, .ajustes = defectosDe(tipo)};
  const Uuid id = nuevo.id;
  contexto_.motor->actualizarFuente(id_, [&nuevo](DefinicionFuente& f) { f.filtros.push_back(nuevo); });
  elegido_ = id;
  actualizar();
}

void VentanaFiltros::elegir(const Uuid& filtro) {
  elegido_ = filtro;
  actualizar();
}

// An id not in the list removes nothing. The choice is cleared just when the removed filter was
// the chosen one, so removing another keeps the editor where it is. The argument refers to the
// copy held by the row's callback, so the row must outlive this call.
void VentanaFiltros::quitar(const Uuid& filtro) {
  contexto_.motor->actualizarFuente(id_,
                          [&filtro](DefinicionFuente& f) { std::erase_if(f.filtros, [&](auto& d) { return d.id == filtro; }); });
  if (elegido_ == filtro) elegido_.reset();
  actualizar();
}

FilaFiltro* VentanaFiltros::fila(const Uuid& filtro) const {
  const auto it = filas_.find(filtro);
  return it == filas_.end() ? nullptr : it->second;
}

// The lists come first, then the clearing of stale rows, then the editor. When the source is gone
// the early return leaves rows and editor as they were, hidden along with cuerpo_.
void VentanaFiltros::actualizar() {
  const auto fuente = contexto_.motor->coleccion().fuente(id_);
  // A source that is gone leaves an empty sheet with its closing button.
  cuerpo_->setVisible(fuente.has_value());
  if (!fuente) return;
  titulo_->setText(TQ("Filtros de «{0}»", fuente->nombre));
  const auto viva = contexto_.motor->fuenteViva(id_);
  // Without a live source the video section shows, while the audio section and the preview stay
  // hidden. A live source with sound and no picture shows the audio section alone.
  video_.seccion->setVisible(!viva || viva->tieneVideo());
  audio_.seccion->setVisible(viva && viva->tieneAudio());
  vista_->setVisible(viva && viva->tieneVideo());
  actualizarLista(video_, *fuente, true);
  actualizarLista(audio_, *fuente, false);
  // Rows of filters no longer in either list.
  for (auto it = filas_.begin(); it != filas_.end();) {
    const DefinicionFiltro* d = filtroCon(*fuente, it->first);
    if (d && (esVideo(d->tipo) || tipoAudio(d->tipo))) {
      ++it;
      continue;
    }
    // Deferred: its own remove button may be what brought us here.
    it->second->hide();
    it->second->deleteLater();
    it = filas_.erase(it);
  }
  actualizarEditor(*fuente);
}

// posicion counts the rows of this section, not places in the source's list, which mixes both
// kinds. With video A, audio B and video C, the video section puts A at 0 and C at 1, and the
// audio section puts B at 0.
void VentanaFiltros::actualizarLista(Seccion& seccion, const DefinicionFuente& fuente, bool video) {
  int posicion = 0;
  for (const auto& d : fuente.filtros) {
    // A type in neither catalogue stays in the document and is listed nowhere.
    if (video ? !esVideo(d.tipo) : tipoAudio(d.tipo) == nullptr) continue;
    FilaFiltro* f = fila(d.id);
    if (!f) {
      f = new FilaFiltro(seccion.seccion);
      const Uuid id = d.id;
      f->alElegir = [this, id] { elegir(id); };
      f->alQuitar = [this, id] { quitar(id); };
      // The filter is looked up by id at the moment of the click, since its place may have changed
      // or it may be gone, in which case nothing is written.
      f->alActivar = [this, id](bool activo) {
        contexto_.motor->actualizarFuente(id_, [&](DefinicionFuente& fu) {
          const auto it = std::ranges::find(fu.filtros, id, &DefinicionFiltro::id);
          if (it != fu.filtros.end()) it->activo = activo;
        });
      };
      filas_[id] = f;
    }
    f->mostrar(aQ(TSiExiste(d.nombre)), d.activo, elegido_ == d.id);
    // In document order, moving a row only when it is out of place.
    if (seccion.filas->indexOf(f) != posicion) {
      seccion.filas->removeWidget(f);
      seccion.filas->insertWidget(posicion, f);
    }
    // A child widget added to a parent already on screen stays hidden until it is shown.
    f->show();
    ++posicion;
  }
}

void VentanaFiltros::actualizarEditor(const DefinicionFuente& fuente) {
  // elegido_ may name a filter that has since left the source; that counts as no choice and brings
  // back the hint.
  const DefinicionFiltro* elegido = elegido_ ? filtroCon(fuente, *elegido_) : nullptr;
  indicacion_->setVisible(elegido == nullptr);
  if (!elegido) {
    if (editor_) editor_->hide();
    // Forgetting the loaded filter makes the next choice reload the editor, even if it is the same
    // filter again.
    editado_.reset();
    return;
  }
  // Both callbacks look up elegido_ and the source when they are called, so they hold no pointer
  // into the local copy that this refresh works on. Reading gives an empty dictionary if the
  // filter is gone, and writing replaces its whole dictionary.
  EnlaceAjustes enlace{
      .leer =
          [this] {
            const auto f = contexto_.motor->coleccion().fuente(id_);
            const DefinicionFiltro* d = f && elegido_ ? filtroCon(*f, *elegido_) : nullptr;
            return d ? d->ajustes : DiccionarioAjustes{};
          },
      .escribir =
          [this](DiccionarioAjustes ajustes) {
            if (!elegido_) return;
            contexto_.motor->actualizarFuente(id_, [&, id = *elegido_](DefinicionFuente& f) {
              const auto it = std::ranges::find(f.filtros, id, &DefinicionFiltro::id);
              if (it != f.filtros.end()) it->ajustes = std::move(ajustes);
            });
          },
  };
  // Choosing A first creates the editor, a refresh with A still chosen takes the last branch, and
  // choosing B takes the middle one. The middle one also serves after editado_ was reset, as an
  // empty optional differs from any id.
  if (!editor_) {
    // Button rows of filters have no action here.
    editor_ = new EditorAjustes(*contexto_.costuras, propiedadesDe(elegido->tipo), std::move(enlace),
                                defectosDe(elegido->tipo), nullptr, indicacion_->parentWidget());
    editor_->setContentsMargins(14, 14, 14, 14);
    // Index 0 puts the editor above the hint and the stretch that fills the rest of the page.
    static_cast<QVBoxLayout*>(indicacion_->parentWidget()->layout())->insertWidget(0, editor_);
  } else if (editado_ != elegido->id) {
    // The same editor stays, with its loaded lists, for the newly chosen filter.
    editor_->cambiar(propiedadesDe(elegido->tipo), std::move(enlace), defectosDe(elegido->tipo));
  } else {
    editor_->refrescar();
  }
  editado_ = elegido->id;
  editor_->show();
}

// The dialog is returned without being shown, and belongs to padre when one is given.
QDialog* crearVentanaFiltros(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre) {
  return new VentanaFiltros(contexto, fuente, padre);
}

}  // namespace travia
