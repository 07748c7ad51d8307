#pragma once

#include <string>

namespace travia::pruebas {

// Switches LC_NUMERIC of this process to a Spanish locale, whose decimal
// separator is a comma, so a test can show that numbers are read and written
// without consulting the locale. The machine need not have the locale
// installed: it is compiled with localedef once into the build folder. Returns
// false (with the reason in `motivo`) when that is not possible here.
// Restore with restaurarLocaleNumerico().
bool activarLocaleConComa(std::string& motivo);
void restaurarLocaleNumerico();

}  // namespace travia::pruebas
