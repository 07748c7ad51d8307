#include "ui/kit/NumerosInterfaz.h"

#include <cmath>

#include "foundation/Idioma.h"

namespace travia {

QLocale localeInterfaz() {
  QLocale l = Idioma::compartido().esIngles() ? QLocale(QLocale::English, QLocale::UnitedStates)
                                              : QLocale(QLocale::Spanish, QLocale::Spain);
  l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return l;
}

QString textoNumero(double valor, int decimales) {
  const QLocale l = localeInterfaz();
  QString texto = l.toString(valor, 'f', decimales);
  const QString coma = l.decimalPoint();
  if (decimales > 0 && texto.contains(coma)) {
    while (texto.endsWith(QLatin1Char('0'))) texto.chop(1);
    if (texto.endsWith(coma)) texto.chop(coma.size());
  }
  // "-0" after rounding a small negative number.
  if (texto == QStringLiteral("-0")) texto = QStringLiteral("0");
  return texto;
}

std::optional<double> leerNumero(const QString& texto) {
  QString t = texto.trimmed();
  // Either separator is the decimal one; both at once is a grouped number, which is never shown.
  if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.'))) return std::nullopt;
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool bien = false;
  const double v = c.toDouble(t, &bien);
  if (!bien || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace travia
