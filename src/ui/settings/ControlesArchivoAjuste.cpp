/*
 * Builds the rows whose value is a colour, a path or a list of paths, which can be set through the
 * editor's blocking pickers. The handlers write a choice to AccesoEditorAjustes and leave their
 * own widget as it was; the new value appears when refrescar() reads it back. Path rows write with
 * poner, which can reload the option lists, while colour and file-list rows use ponerDirecto,
 * which doesn't. Qt parents own the widgets, and the handlers capture the control, so it must live
 * as long as its widgets can signal.
 */
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/base/ElegirArchivos.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/ColorAjusteQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/PozoColor.h"
#include "ui/settings/ControlesAjuste.h"
#include "ui/settings/ModeloEditorAjustes.h"

namespace travia {

namespace {

using C = ControlAjusteCaptura;

// Folds a missing key and a value that is not text into an empty string, so callers need no null
// check.
std::string textoActual(const AccesoEditorAjustes& editor, const std::string& clave) {
  const ValorAjuste* v = editor.valorActual(clave);
  return v ? v->texto().value_or("") : "";
}

class ControlColor final : public ControlAjuste {
 public:
  ControlColor(const DescripcionAjusteCaptura& fila, const C::Color& c, AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(fila.clave), editor_(editor), caja_(new QWidget(padre)), pozo_(new PozoColor(caja_)) {
    auto* fila_ = new QHBoxLayout(caja_);
    fila_->setContentsMargins(0, 0, 0, 0);
    fila_->addWidget(pozo_);
    fila_->addStretch(1);
    QObject::connect(pozo_, &PozoColor::clicked, pozo_, [this, alfa = c.alfa] {
      // The picker opens on the colour now shown, which may be the white fallback of refrescar()
      // when the setting has none.
      const auto elegido = editor_.elegirColor(pozo_->color(), alfa);
      // Picking a colour never reloads the lists, whatever the row says.
      if (elegido) editor_.ponerDirecto(clave_, ValorAjuste::color(uintDe(*elegido)));
    });
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {
    const ValorAjuste* v = editor_.valorActual(clave_);
    // Opaque white stands in both for a missing value and for one that is not a colour.
    pozo_->establecerColor(colorDe(v ? v->color().value_or(0xFFFFFFFFu) : 0xFFFFFFFFu));
  }

 private:
  std::string clave_;
  AccesoEditorAjustes& editor_;
  QWidget* caja_;
  PozoColor* pozo_;
};

// A path field with "Examinar…", for one file or one folder.
class ControlRuta final : public ControlAjuste {
 public:
  ControlRuta(const DescripcionAjusteCaptura& fila, bool carpeta, std::vector<std::string> extensiones,
              AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(fila.clave), editor_(editor), caja_(new QWidget(padre)), campo_(new QLineEdit(caja_)) {
    auto* fila_ = new QHBoxLayout(caja_);
    fila_->setContentsMargins(0, 0, 0, 0);
    fila_->addWidget(campo_, 1);
    auto* examinar = new QPushButton(TQ("Examinar…"), caja_);
    // Keeps Enter, typed in a path field inside a dialog, from pressing this button and opening
    // the picker.
    examinar->setAutoDefault(false);
    fila_->addWidget(examinar);
    const bool recarga = fila.recargaListas;
    // textEdited fires for the user's typing and not for setText, so refrescar() can fill the
    // field without writing. Each keystroke stores the text as it stands, so a half-typed path is
    // stored too.
    QObject::connect(campo_, &QLineEdit::textEdited, campo_, [this, recarga](const QString& texto) {
      editor_.poner(clave_, ValorAjuste::texto(texto.toStdString()), recarga);
    });
    QObject::connect(examinar, &QPushButton::clicked, examinar,
                     [this, recarga, carpeta, extensiones = std::move(extensiones), etiqueta = fila.etiqueta] {
                       // The request asks for either folders or files, never both, and for one
                       // item. A folder request carries no file types, so extensiones has no
                       // effect there.
                       const PeticionArchivos peticion{
                           .carpetas = carpeta,
                           .archivos = !carpeta,
                           .multiples = false,
                           .tipos = carpeta ? std::nullopt : tiposDeExtensiones(extensiones),
                           .mensaje = TQ(etiqueta),
                       };
                       const QStringList rutas = editor_.elegirArchivos(peticion);
                       // An empty list means nothing was chosen and must be caught before front().
                       // The field isn't filled here; the path shows at the next refrescar().
                       if (!rutas.isEmpty()) editor_.poner(clave_, ValorAjuste::texto(rutas.front().toStdString()), recarga);
                     });
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {
    const QString texto = aQ(textoActual(editor_, clave_));
    // setText moves the cursor to the end, so a refresh that follows the user's own typing in the
    // middle of a path must not set the same text again.
    if (campo_->text() != texto) campo_->setText(texto);
  }

 private:
  std::string clave_;
  AccesoEditorAjustes& editor_;
  QWidget* caja_;
  QLineEdit* campo_;
};

// Shows a setting that holds several paths in one text. rutasListaArchivos splits it and
// unirRutasListaArchivos joins it again; each add or remove splits the current text, changes the
// list and stores the whole text, and refrescar() then rebuilds the rows.
class ControlListaArchivos final : public ControlAjuste {
 public:
  ControlListaArchivos(const DescripcionAjusteCaptura& fila, const C::ListaArchivos& l, AccesoEditorAjustes& editor,
                       QWidget* padre)
      : clave_(fila.clave), editor_(editor), caja_(new QWidget(padre)), rutasCaja_(new QVBoxLayout) {
    auto* columna = new QVBoxLayout(caja_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    rutasCaja_->setContentsMargins(0, 0, 0, 0);
    rutasCaja_->setSpacing(4);
    // rutasCaja_ is created without a parent; adding it here hands it to the column layout. It
    // comes before the buttons, so they stay below however many rows are added.
    columna->addLayout(rutasCaja_);
    auto* botones = new QHBoxLayout;
    auto* archivos = new QPushButton(TQ("Agregar archivos…"), caja_);
    archivos->setAutoDefault(false);
    botones->addWidget(archivos);
    QObject::connect(archivos, &QPushButton::clicked, archivos,
                     [this, tipos = tiposDeExtensiones(l.extensiones), etiqueta = fila.etiqueta] {
                       agregar({.carpetas = false, .archivos = true, .multiples = true, .tipos = tipos,
                                .mensaje = TQ(etiqueta)});
                     });
    if (l.carpetas) {
      auto* carpeta = new QPushButton(TQ("Agregar carpeta…"), caja_);
      carpeta->setAutoDefault(false);
      botones->addWidget(carpeta);
      QObject::connect(carpeta, &QPushButton::clicked, carpeta, [this, etiqueta = fila.etiqueta] {
        agregar({.carpetas = true, .archivos = false, .multiples = false, .tipos = std::nullopt,
                 .mensaje = TQ(etiqueta)});
      });
    }
    botones->addStretch(1);
    columna->addLayout(botones);
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {
    auto rutas = rutasListaArchivos(textoActual(editor_, clave_));
    // Without a change the rows are kept. mostradas_ starts empty, so a first refresh with no
    // paths also ends here, with no rows to build.
    if (rutas == mostradas_) return;
    mostradas_ = std::move(rutas);
    // Deferred: a remove button may be the one whose click led here.
    for (QWidget* f : filas_) f->deleteLater();
    // The old widgets are only scheduled for deletion, so their pointers are dropped now and the
    // next rebuild doesn't schedule them again.
    filas_.clear();
    for (std::size_t i = 0; i < mostradas_.size(); ++i) {
      auto* f = new QWidget(caja_);
      auto* linea = new QHBoxLayout(f);
      linea->setContentsMargins(0, 0, 0, 0);
      const QString ruta = aQ(mostradas_[i]);
      auto* nombre = new QLabel(QFileInfo(ruta).fileName(), f);
      nombre->setFont(Paleta::letra(12));
      // The label shows only the last part of the path, so the tooltip is what tells two files of
      // the same name in different folders apart.
      nombre->setToolTip(ruta);
      // A QLabel guesses the format by default, and a file name that looks like markup would be
      // drawn as rich text instead of as written.
      nombre->setTextFormat(Qt::PlainText);
      linea->addWidget(nombre);
      linea->addStretch(1);
      auto* quitar = new QToolButton(f);
      quitar->setIcon(Iconos::icono(QStringLiteral("minus.circle"), Paleta::texto2()));
      quitar->setAutoRaise(true);
      quitar->setAccessibleName(TQ("Quitar"));
      // Each button keeps its position in the list, which holds only for the list it was built
      // from; any change to the paths therefore rebuilds all the rows and not just the one
      // affected.
      QObject::connect(quitar, &QToolButton::clicked, quitar, [this, i] { quitarRuta(i); });
      linea->addWidget(quitar);
      rutasCaja_->addWidget(f);
      filas_.push_back(f);
    }
  }

 private:
  // Works on the setting's current text rather than on mostradas_. With paths a, b and c, the
  // second row passes 1 and leaves a and c. Removing by position also means that, if a path is
  // listed twice, only the clicked entry goes.
  void quitarRuta(std::size_t i) {
    auto rutas = rutasListaArchivos(textoActual(editor_, clave_));
    // The setting may have become shorter since the button was built; an index past its end is
    // ignored, as erasing there would be undefined behaviour.
    if (i >= rutas.size()) return;
    rutas.erase(rutas.begin() + static_cast<std::ptrdiff_t>(i));
    editor_.ponerDirecto(clave_, ValorAjuste::texto(unirRutasListaArchivos(rutas)));
  }
  // Serves both the files and the folder button. What is picked goes after the existing paths, in
  // the order the picker returns it.
  void agregar(const PeticionArchivos& peticion) {
    auto rutas = rutasListaArchivos(textoActual(editor_, clave_));
    for (const QString& r : editor_.elegirArchivos(peticion)) rutas.push_back(r.toStdString());
    // Stored even when nothing was chosen: the list then loses its blank lines.
    editor_.ponerDirecto(clave_, ValorAjuste::texto(unirRutasListaArchivos(rutas)));
  }

  std::string clave_;
  AccesoEditorAjustes& editor_;
  QWidget* caja_;
  QVBoxLayout* rutasCaja_;
  // The paths the rows were built from, kept to tell whether a refresh has anything to rebuild;
  // the setting itself stays with the editor.
  std::vector<std::string> mostradas_;
  std::vector<QWidget*> filas_;
};

}  // namespace

// The temporary request for a kind is made with como, which gives null when the row is of another
// kind. File and folder rows share ControlRuta, told apart by its boolean.
std::unique_ptr<ControlAjuste> crearControlArchivoOColor(const DescripcionAjusteCaptura& fila,
                                                         AccesoEditorAjustes& editor, QWidget* padre) {
  if (const auto* c = fila.control.como<C::Color>()) return std::make_unique<ControlColor>(fila, *c, editor, padre);
  if (const auto* a = fila.control.como<C::Archivo>()) {
    return std::make_unique<ControlRuta>(fila, false, a->extensiones, editor, padre);
  }
  if (fila.control.como<C::Carpeta>()) return std::make_unique<ControlRuta>(fila, true, std::vector<std::string>{}, editor, padre);
  if (const auto* l = fila.control.como<C::ListaArchivos>()) {
    return std::make_unique<ControlListaArchivos>(fila, *l, editor, padre);
  }
  return nullptr;
}

}  // namespace travia
