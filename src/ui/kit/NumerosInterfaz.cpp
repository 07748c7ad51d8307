#include "ui/kit/NumerosInterfaz.h"

#include <QRegularExpression>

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

std::optional<double> leerNumero(const QString& texto, int decimales) {
  QString t = texto.trimmed();
  // Both separators at once is a grouped number with decimals, which is never shown; refused rather than
  // guessed.
  if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.'))) return std::nullopt;
  // One to three digits, then groups of exactly three after the same separator: how a person groups thousands.
  // A whole number has no decimals to mistake them for; otherwise the interface language says which it is.
  static const QRegularExpression agrupado(QStringLiteral(R"(^[+-]?[1-9]\d{0,2}([.,])\d{3}(?:\1\d{3})*$)"));
  if (const auto m = agrupado.match(t); m.hasMatch()) {
    const QString separador = m.captured(1);
    if (decimales == 0 || separador == localeInterfaz().groupSeparator()) t.remove(separador);
  }
  // Any other single separator is the decimal one, in either language.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool bien = false;
  const double v = c.toDouble(t, &bien);
  if (!bien || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace travia
