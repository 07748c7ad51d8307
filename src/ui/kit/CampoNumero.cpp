#include "ui/kit/CampoNumero.h"

#include <QKeyEvent>
#include <QToolTip>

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
  blockSignals(true);
}

QString CampoNumero::formatear(double valor) const { return textoNumero(valor, decimales_); }

std::optional<double> CampoNumero::leer(const QString& texto) const { return leerNumero(texto, decimales_); }

QString CampoNumero::pista() const {
  const QString ejemplo = decimales_ > 0 ? textoNumero(2.5, decimales_) : QStringLiteral("6000");
  return TQ("Escribe un número como {0}.", ejemplo.toStdString());
}

void CampoNumero::establecerValor(double valor) {
  valor_ = valor;
  if (hasFocus() && isModified()) return;
  const QString texto = formatear(valor);
  if (texto != text()) setText(texto);
}

void CampoNumero::confirmar() {
  const auto v = leer(text());
  if (!v) {
    setText(formatear(valor_));
    mostrarPista();
    return;
  }
  setModified(false);
  if (alConfirmar) alConfirmar(*v);
  // The owner may store another number (rounded, clamped) or none at all when
  // nothing changed; either way the field shows what is stored next.
  setText(formatear(valor_));
}

// A refused number is put back with the form the field reads, so it is never dropped without a word.
void CampoNumero::mostrarPista() {
  setToolTip(pista());
  pistaPendiente_ = true;
  QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
}

bool CampoNumero::event(QEvent* evento) {
  // Written when it shows, so it follows a language switch made while the field stays open.
  if (evento->type() == QEvent::ToolTip) setToolTip(pista());
  return QLineEdit::event(evento);
}

void CampoNumero::keyReleaseEvent(QKeyEvent* evento) {
  QLineEdit::keyReleaseEvent(evento);
  // Any key's release closes a tooltip; the one that confirmed a refused number should not close its hint.
  if (pistaPendiente_ && (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter)) {
    QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
  }
  pistaPendiente_ = false;
}

}  // namespace travia
