#include "ui/kit/CampoNumero.h"

#include <QKeyEvent>
#include <QToolTip>

#include <algorithm>

#include "ui/base/TextoQt.h"
#include "ui/kit/NumerosInterfaz.h"

namespace travia {

CampoNumero::CampoNumero(int decimales, QWidget* padre) : QLineEdit(padre), decimales_(decimales) {
  connect(this, &QLineEdit::editingFinished, this, &CampoNumero::confirmar);
  setText(formatear(valor_));
  setToolTip(pista());
}

CampoNumero::~CampoNumero() {
  // Losing the focus on the way out finishes the editing; nobody should hear it.
  alConfirmar = nullptr;
  alAvisar = nullptr;
  blockSignals(true);
}

void CampoNumero::establecerRango(double minimo, double maximo) {
  // An inverted range clamps to its minimum, as the settings' numbers do.
  rango_ = std::pair{minimo, std::max(minimo, maximo)};
}

QString CampoNumero::formatear(double valor) const { return textoNumero(valor, decimales_); }

std::optional<double> CampoNumero::leer(const QString& texto) const { return leerNumero(texto, decimales_); }

QString CampoNumero::pista() const {
  const QString ejemplo = decimales_ > 0 ? textoNumero(2.5, decimales_) : QStringLiteral("6000");
  return TQ("Escribe un número como {0}.", ejemplo.toStdString());
}

QString CampoNumero::avisoRango() const {
  if (!rango_) return {};
  return TQ("El valor se ajustó a su rango, de {0} a {1}.", formatear(rango_->first).toStdString(),
            formatear(rango_->second).toStdString());
}

void CampoNumero::establecerValor(double valor) {
  valor_ = valor;
  if (hasFocus() && isModified()) return;
  const QString texto = formatear(valor);
  if (texto != text()) setText(texto);
}

void CampoNumero::confirmar() {
  const bool tecleado = isModified();
  const auto v = leer(text());
  if (!v) {
    setText(formatear(valor_));
    setToolTip(pista());
    avisar(pista());
    return;
  }
  setModified(false);
  // A number in the other language's form ("1.500" read as 1500 in Spanish) clamped to the range's end
  // without a word would look like a field that ignores what was typed.
  const bool fuera = rango_ && (*v < rango_->first || *v > rango_->second);
  if (alConfirmar) alConfirmar(*v);
  // The owner may store another number (rounded, clamped) or none at all when
  // nothing changed; either way the field shows what is stored next.
  setText(formatear(valor_));
  if (fuera) {
    avisar(avisoRango());
  } else if (tecleado && alAvisar) {
    alAvisar({});
  }
}

// A refused or clamped number is never dropped without a word.
void CampoNumero::avisar(const QString& texto) {
  avisoPendiente_ = texto;
  QToolTip::showText(mapToGlobal(QPoint(0, height())), texto, this);
  if (alAvisar) alAvisar(texto);
}

bool CampoNumero::event(QEvent* evento) {
  // Written when it shows, so it follows a language switch made while the field stays open.
  if (evento->type() == QEvent::ToolTip) setToolTip(pista());
  return QLineEdit::event(evento);
}

void CampoNumero::keyPressEvent(QKeyEvent* evento) {
  const bool tecleado = isModified();
  QLineEdit::keyPressEvent(evento);
  // A line edit passes Return on to its window, whose default button would close it with the word unread. Return on
  // a field left as it was still reaches the window.
  if (tecleado && (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter)) evento->accept();
}

void CampoNumero::keyReleaseEvent(QKeyEvent* evento) {
  QLineEdit::keyReleaseEvent(evento);
  // Any key's release closes a tooltip; the one that confirmed a refused or clamped number should not close its
  // word.
  if (!avisoPendiente_.isEmpty() && (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter)) {
    QToolTip::showText(mapToGlobal(QPoint(0, height())), avisoPendiente_, this);
  }
  avisoPendiente_.clear();
}

}  // namespace travia
