#include "ui/kit/CampoNumero.h"

#include "ui/kit/NumerosInterfaz.h"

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

QString CampoNumero::formatear(double valor) const { return textoNumero(valor, decimales_); }

std::optional<double> CampoNumero::leer(const QString& texto) const { return leerNumero(texto); }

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
