#pragma once

#include <string>
#include <string_view>

namespace travia::plataforma {

// Canonically equivalent texts ("é" precomposed or as "e" + combining accent)
// must compare equal wherever settings are matched, so comparisons go through
// NFC. Invalid UTF-8 is compared byte for byte rather than rejected, because
// the callers have no way to report it.
// Thread: any thread.
bool textosEquivalentes(std::string_view a, std::string_view b);

// The text in NFC, so byte order equals code-point order of the canonical
// form; ASCII and invalid UTF-8 come back unchanged.
// Thread: any thread.
std::string formaNFC(std::string_view texto);

// Full Unicode lower-casing (so "ESPAÑOL" becomes "español"), independent of
// the process locale. Invalid UTF-8 comes back unchanged.
// Thread: any thread.
std::string minusculas(std::string_view texto);

// The text without the blanks at either end, by Unicode's White_Space
// property: besides the ASCII ones, the no-break space, the line and
// paragraph separators, the ideographic space and the like, which a pasted
// address or key can carry unseen. Invalid UTF-8 stops the trimming where it
// begins.
// Thread: any thread.
std::string_view recortarBlancos(std::string_view texto);

// The text in NFC; invalid UTF-8 comes back unchanged.
// Thread: any thread.
std::string normalizarNFC(std::string_view texto);

// A key whose byte order is the user's locale's collation ignoring case (and
// only case): names sorted by it read as a list sorted by hand does. Keys of
// texts that differ only in case are equal.
// Thread: any thread.
std::string claveOrdenSinMayusculas(std::string_view texto);

// Orders file names as a file browser lists them: case-insensitive, runs of
// digits compared by their value ("b2" before "b10"), by the rules of the
// user's locale (ICU's collator for the default locale). Negative, 0 or
// positive as a is before, level with or after b.
// Thread: any thread.
int compararNombresArchivo(std::string_view a, std::string_view b);

}  // namespace travia::plataforma
