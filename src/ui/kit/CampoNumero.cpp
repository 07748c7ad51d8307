#include "ui/kit/CampoNumero.h"

#include <cmath>

namespace travia {

CampoNumero::CampoNumero(int decimales, QWidget* padre) : QLineEdit(padre), decimales_(decimales) {
  connect(this, &QLineEdit::editingFinished, this, &CampoNumero::confirmar);
  setText(formatear(valor_));
}

CampoNumero::~CampoNumero() {
  // Losing the focus on the way out finishes the editing; nobody should hear it.
  alConfirmar = nullptr;
  blockSignals(true);
}

QString CampoNumero::formatear(double valor) const {
  QString texto = locale().toString(valor, 'f', decimales_);
  const QString coma = locale().decimalPoint();
  if (decimales_ > 0 && texto.contains(coma)) {
    while (texto.endsWith(QLatin1Char('0'))) texto.chop(1);
    if (texto.endsWith(coma)) texto.chop(coma.size());
  }
  // "-0" after rounding a small negative number.
  if (texto == QStringLiteral("-0")) texto = QStringLiteral("0");
  return texto;
}

std::optional<double> CampoNumero::leer(const QString& texto) const {
  bool bien = false;
  const double v = locale().toDouble(texto.trimmed(), &bien);
  if (!bien || !std::isfinite(v)) return std::nullopt;
  return v;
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
    return;
  }
  setModified(false);
  if (alConfirmar) alConfirmar(*v);
  // The owner may store another number (rounded, clamped) or none at all when
  // nothing changed; either way the field shows what is stored next.
  setText(formatear(valor_));
}

}  // namespace travia
