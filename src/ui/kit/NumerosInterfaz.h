#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace travia {

// Numbers as the operator reads and types them: the interface language's
// decimal separator and no thousands grouping, since sizes, pixel positions
// and milliseconds read as plain figures in either language. A comma and a
// point are both read as the decimal separator, except where they group
// thousands (NumerosInterfaz.cpp). Documents never go through here: they are
// written and read without any locale.
// Thread: main thread (follows the interface language).

// The interface language's locale, without grouping; also the default Qt's
// own dialogs follow.
QLocale localeInterfaz();
// At most `decimales` fraction digits, without trailing zeros.
QString textoNumero(double valor, int decimales);
// A finite number as typed into a field of `decimales` fraction digits (0: whole numbers), or none.
std::optional<double> leerNumero(const QString& texto, int decimales);

}  // namespace travia
