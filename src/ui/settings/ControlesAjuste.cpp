/*
 * Builds the widget for one settings row and ties it to the editor that holds the value. A user
 * action travels through poner (pulsarBoton for a button) to AccesoEditorAjustes, and refrescar()
 * brings the current value back into the widget; the constructors show no value themselves.
 * Showing a value must not count as an edit, so the code relies on user-only signals, a flag or
 * blocked signals. Qt parents own the widgets while the controls keep plain pointers and a
 * reference to the editor, so the editor must outlive the controls, and a control must live as
 * long as its widget can signal.
 */
#include "ui/settings/ControlesAjuste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "ui/base/TextoQt.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Paso.h"
#include "ui/settings/ModeloEditorAjustes.h"

namespace travia {

namespace {

using C = ControlAjusteCaptura;

// Only one of una_ and varias_ is created, by t.multilinea, and the other stays null for good;
// widget() and refrescar() tell the two forms apart by that null.
class ControlTexto final : public ControlAjuste {
 public:
  ControlTexto(const DescripcionAjusteCaptura& fila, const C::Texto& t, AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(fila.clave), recarga_(fila.recargaListas), editor_(editor) {
    if (t.multilinea) {
      varias_ = new QPlainTextEdit(padre);
      varias_->setFont(Paleta::letra(12));
      varias_->setFixedHeight(70);
      // textChanged also fires when setPlainText runs, and QPlainTextEdit has no user-only signal
      // like QLineEdit's textEdited. The mostrando_ flag fills that gap: without it every refresh
      // would write the shown text back.
      QObject::connect(varias_, &QPlainTextEdit::textChanged, varias_, [this] {
        if (!mostrando_) editor_.poner(clave_, ValorAjuste::texto(varias_->toPlainText().toStdString()), recarga_);
      });
    } else {
      una_ = new QLineEdit(padre);
      // Only what the user types: a text shown from the settings writes nothing.
      QObject::connect(una_, &QLineEdit::textEdited, una_, [this](const QString& texto) {
        editor_.poner(clave_, ValorAjuste::texto(texto.toStdString()), recarga_);
      });
    }
  }
  QWidget* widget() const override { return una_ ? static_cast<QWidget*>(una_) : varias_; }
  void refrescar() override {
    const ValorAjuste* v = editor_.valorActual(clave_);
    // A missing value and one that is not text both show as an empty field; nothing is written to
    // the settings for it.
    const QString texto = aQ(v ? v->texto().value_or("") : "");
    // The comparison matters while the user types: when a refresh follows the user's own edit, the
    // text already matches and the field, its cursor and its undo history are left alone.
    if (una_ && una_->text() != texto) {
      const int cursor = una_->cursorPosition();
      una_->setText(texto);
      // setText moves the cursor to the end, so the old position is put back, cut to the new
      // length: a cursor at 8 lands at 5 when the new text has 5 characters.
      una_->setCursorPosition(std::min(cursor, static_cast<int>(texto.size())));
    } else if (varias_ && varias_->toPlainText() != texto) {
      mostrando_ = true;
      varias_->setPlainText(texto);
      mostrando_ = false;
    }
  }

 private:
  std::string clave_;
  bool recarga_;
  AccesoEditorAjustes& editor_;
  QLineEdit* una_ = nullptr;
  QPlainTextEdit* varias_ = nullptr;
  bool mostrando_ = false;
};

// Up to three widgets show one number: an optional slider, a field and a stepper. Whichever the
// user moves goes through escribir(), which adjusts the value, stores it and shows the result in
// all of them, so they can't drift apart.
class ControlNumero final : public ControlAjuste {
 public:
  ControlNumero(const DescripcionAjusteCaptura& fila, const C::Numero& n, AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(fila.clave), recarga_(fila.recargaListas), n_(n), editor_(editor), caja_(new QWidget(padre)) {
    auto* fila_ = new QHBoxLayout(caja_);
    fila_->setContentsMargins(0, 0, 0, 0);
    if (n.deslizador) {
      deslizador_ = new QSlider(Qt::Horizontal, caja_);
      // As many positions as steps (within reason); the write rounds the rest.
      const double pasos = (n.maximo - n.minimo) / n.paso;
      // From -10 to 10 in steps of 0.5 gives 40 positions; from 0 to 100000 in steps of 1 is held
      // at 10000. A step of zero makes the quotient infinite or NaN, which falls back to 1, so the
      // divisions by posiciones_ never meet a zero.
      posiciones_ = std::isfinite(pasos) ? std::clamp(static_cast<int>(std::lround(pasos)), 1, 10000) : 1;
      deslizador_->setRange(0, posiciones_);
      QObject::connect(deslizador_, &QSlider::valueChanged, caja_, [this](int p) {
        decir({});
        // Maps the position linearly onto the range: with -10 to 10 and 40 positions, position 30
        // gives -10 + 20 * 30 / 40 = 5.
        escribir(n_.minimo + (n_.maximo - n_.minimo) * p / posiciones_);
      });
      fila_->addWidget(deslizador_, 1);
    }
    campo_ = new CampoNumero(n.decimales(), caja_);
    campo_->setFixedWidth(80);
    campo_->establecerRango(n.minimo, n.maximo);
    // Unlike the slider and the stepper, this leaves the notice as it is, because the field
    // reports its own through alAvisar and clearing it here could wipe what it has just said.
    campo_->alConfirmar = [this](double x) { escribir(x); };
    // The field's tooltip goes with the next key, click or focus change; the row keeps the word in sight.
    campo_->alAvisar = [this](const QString& texto) { decir(texto); };
    fila_->addWidget(campo_);
    paso_ = new Paso(n.minimo, n.maximo, n.paso, caja_);
    paso_->alCambiar = [this](double x) {
      decir({});
      escribir(x);
    };
    fila_->addWidget(paso_);
    if (n.unidad) {
      auto* unidad = new QLabel(aQ(TSiExiste(*n.unidad)), caja_);
      QPalette p = unidad->palette();
      p.setColor(QPalette::WindowText, Paleta::texto2());
      unidad->setPalette(p);
      fila_->addWidget(unidad);
    }
    // With no slider to take the spare width, the stretch keeps the field, stepper and unit
    // together at the left.
    if (!n.deslizador) fila_->addStretch(1);
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {
    const ValorAjuste* v = editor_.valorActual(clave_);
    // A text holding digits is not a number: the row shows its minimum.
    mostrar(v && v->numero() ? *v->numero() : n_.minimo);
  }
  QString aviso() const override { return aviso_; }

 private:
  // Keeps the notice that aviso() returns and tells the editor only when the text differs, so
  // dragging the slider with no notice showing doesn't call avisoCambiado() at every position.
  void decir(const QString& texto) {
    if (texto == aviso_) return;
    aviso_ = texto;
    editor_.avisoCambiado();
  }
  void escribir(double x) {
    const double v = n_.ajustar(x);
    editor_.poner(clave_, ValorAjuste::numero(v), recarga_);
    // Shows the adjusted value rather than x, so a typed number that ajustar() changed is seen as
    // it was stored.
    mostrar(v);
  }
  void mostrar(double v) {
    if (deslizador_) {
      // setValue emits valueChanged, which would call escribir() again with the value rounded to a
      // position. With 0 to 1 and 100 positions, showing 0.333 sets position 33, and without the
      // blocker 0.33 would be sent to be written.
      const QSignalBlocker bloqueo(deslizador_);
      const double rango = n_.maximo - n_.minimo;
      // The inverse of the slider's mapping. An empty range has no scale to divide by and stays at
      // position 0.
      const double p = rango > 0 ? (v - n_.minimo) / rango * posiciones_ : 0;
      // A value outside the range leaves the handle at the nearer end, while the field and the
      // stepper below are still given the unclamped value. NaN must be caught before lround, hence
      // the fallback to 0.
      deslizador_->setValue(std::isfinite(p) ? static_cast<int>(std::lround(std::clamp(p, 0.0, double(posiciones_)))) : 0);
    }
    campo_->establecerValor(v);
    paso_->establecerValor(v);
  }

  std::string clave_;
  bool recarga_;
  C::Numero n_;
  AccesoEditorAjustes& editor_;
  QWidget* caja_;
  QSlider* deslizador_ = nullptr;
  int posiciones_ = 1;
  CampoNumero* campo_ = nullptr;
  Paso* paso_ = nullptr;
  QString aviso_;
};

// The picker fixed lists, dynamic lists and font rows share.
class ControlSelector final : public ControlAjuste {
 public:
  using Opciones = std::function<std::vector<OpcionAjusteCaptura>()>;
  ControlSelector(std::string clave, bool recarga, Opciones opciones, AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(std::move(clave)), recarga_(recarga), opciones_(std::move(opciones)), editor_(editor),
        combo_(new QComboBox(padre)) {
    // The width follows the minimum length set below instead of the longest label, so a list that
    // loads later with long names doesn't widen the row.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(16);
    // activated: only a choice of the user, never the index set on refresh.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int i) {
      if (i < 0 || i >= static_cast<int>(mostradas_.size())) return;
      editor_.poner(clave_, mostradas_[static_cast<std::size_t>(i)].valor, recarga_);
    });
  }
  QWidget* widget() const override { return combo_; }
  void refrescar() override {
    // The options are asked for again at each refresh, which is how a list that has finished
    // loading, or one that depends on the current value, reaches the combo.
    auto s = opcionesSelector(opciones_(), editor_.valorActual(clave_));
    const QSignalBlocker bloqueo(combo_);
    // Rebuilt only when the options differ. mostradas_ and the combo's items must change together,
    // since the activated handler uses the item's index to find the value to write.
    if (s.opciones != mostradas_) {
      mostradas_ = std::move(s.opciones);
      combo_->clear();
      for (const auto& o : mostradas_) combo_->addItem(aQ(TSiExiste(o.etiqueta)));
    }
    // Set even when the items stayed the same, because the value may have changed alone; -1 shows
    // no choice when there is nothing to offer.
    combo_->setCurrentIndex(mostradas_.empty() ? -1 : s.elegida);
  }

 private:
  std::string clave_;
  bool recarga_;
  Opciones opciones_;
  AccesoEditorAjustes& editor_;
  QComboBox* combo_;
  std::vector<OpcionAjusteCaptura> mostradas_;
};

class ControlCasilla final : public ControlAjuste {
 public:
  ControlCasilla(const DescripcionAjusteCaptura& fila, AccesoEditorAjustes& editor, QWidget* padre)
      : clave_(fila.clave),
        editor_(editor),
        caja_(new QWidget(padre)),
        casilla_(new QCheckBox(aQ(T(fila.etiqueta)), caja_)) {
    // At its own width: only its box and its label take the click.
    auto* fila_ = new QHBoxLayout(caja_);
    fila_->setContentsMargins(0, 0, 0, 0);
    fila_->addWidget(casilla_);
    fila_->addStretch(1);
    // clicked comes from the user's action and not from setChecked, so a refresh can't write
    // through here.
    QObject::connect(casilla_, &QCheckBox::clicked, casilla_, [this, recarga = fila.recargaListas](bool marcada) {
      editor_.poner(clave_, ValorAjuste::booleano(marcada), recarga);
    });
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {
    const ValorAjuste* v = editor_.valorActual(clave_);
    const QSignalBlocker bloqueo(casilla_);
    // A missing value, or one that is not a boolean, shows as unchecked.
    casilla_->setChecked(v && v->booleano().value_or(false));
  }

 private:
  std::string clave_;
  AccesoEditorAjustes& editor_;
  QWidget* caja_;
  QCheckBox* casilla_;
};

// Holds no setting, so there is nothing to refresh. The handler captures the editor and a copy of
// the key instead of the control.
class ControlBoton final : public ControlAjuste {
 public:
  ControlBoton(const DescripcionAjusteCaptura& fila, AccesoEditorAjustes& editor, QWidget* padre)
      : caja_(new QWidget(padre)) {
    auto* fila_ = new QHBoxLayout(caja_);
    fila_->setContentsMargins(0, 0, 0, 0);
    auto* boton = new QPushButton(aQ(T(fila.etiqueta)), caja_);
    // Inside a QDialog a push button is auto-default and could be pressed by an Enter typed in
    // another row's field.
    boton->setAutoDefault(false);
    QObject::connect(boton, &QPushButton::clicked, boton,
                     [&editor, clave = fila.clave] { editor.pulsarBoton(clave); });
    fila_->addWidget(boton);
    fila_->addStretch(1);
  }
  QWidget* widget() const override { return caja_; }
  void refrescar() override {}

 private:
  QWidget* caja_;
};

}  // namespace

// Tries the kinds in turn, starting with the factory for colours and files, whose null means the
// kind is not one of its own. The option callbacks copy what they need from the row, so they don't
// depend on fila after this call, but they do keep a reference to the editor.
std::unique_ptr<ControlAjuste> crearControlAjuste(const DescripcionAjusteCaptura& fila, AccesoEditorAjustes& editor,
                                                  QWidget* padre) {
  if (auto otro = crearControlArchivoOColor(fila, editor, padre)) return otro;
  if (const auto* t = fila.control.como<C::Texto>()) return std::make_unique<ControlTexto>(fila, *t, editor, padre);
  if (const auto* n = fila.control.como<C::Numero>()) return std::make_unique<ControlNumero>(fila, *n, editor, padre);
  if (const auto* l = fila.control.como<C::Lista>()) {
    return std::make_unique<ControlSelector>(
        fila.clave, fila.recargaListas, [opciones = l->opciones] { return opciones; }, editor, padre);
  }
  if (const auto* d = fila.control.como<C::ListaDinamica>()) {
    return std::make_unique<ControlSelector>(
        fila.clave, fila.recargaListas,
        [&editor, dinamica = *d, clave = fila.clave] {
          const auto* cargadas = editor.listaCargada(clave);
          // The loaded list is null while the editor has none for this key; ofrecidas() then works
          // from an empty list.
          return dinamica.ofrecidas(cargadas ? *cargadas : std::vector<OpcionAjusteCaptura>{});
        },
        editor, padre);
  }
  if (fila.control.como<C::FuenteTipografica>()) {
    // A font choice never reloads the lists, whatever the row says.
    return std::make_unique<ControlSelector>(
        fila.clave, false,
        [&editor, clave = fila.clave] {
          return opcionesFuenteTipografica(editor.listaCargada(clave), editor.valorActual(clave));
        },
        editor, padre);
  }
  if (fila.control.como<C::Casilla>()) return std::make_unique<ControlCasilla>(fila, editor, padre);
  // The fallback: a kind matched by none of the tests above also becomes a button that reports its
  // key.
  return std::make_unique<ControlBoton>(fila, editor, padre);
}

}  // namespace travia
