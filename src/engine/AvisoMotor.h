#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Idioma.h"

namespace travia {

// The warning the header shows: one part or several, one per line, each
// written in the language in force and written again when the language
// changes. A part handed over already written stays as it was given.
// A part with a cause (a channel losing sound, a recording that cannot be
// written) stands while its cause does: taken off the header when the cause
// is over, and when it goes the newest one still standing comes back in its
// place, so an older loss hidden under a newer one is not forgotten.
// Thread: main queue.
class AvisoMotor {
 public:
  // Writes a part in the language in force; called again after a change of
  // language, so it holds copies of what it needs, never references.
  using Redaccion = travia::Redaccion;

  const std::optional<std::string>& texto() const { return texto_; }
  // Shows a part: below the parts still shown when `sumar`, else in their
  // place. With a `causa`, the part stands until retirar(causa); one raised
  // again for the same cause takes the place of the first. Returns the part
  // as written now.
  std::string poner(Redaccion redactar, bool sumar, std::string causa = {});
  // The cause is over: its part leaves the header and, when nothing else is
  // left there, the newest part still standing shows instead. True when the
  // text shown changed.
  bool retirar(const std::string& causa);
  // Clears the warning, and with it every part standing: the operator has
  // seen them. False when none was shown.
  bool descartar();
  // Writes every part again; true when the text shown changed.
  bool redactarDeNuevo();

 private:
  struct Parte {
    Redaccion redactar;
    std::string causa;  // empty: nothing to wait for
    std::string escrita;
  };
  std::vector<Parte> partes_;    // shown, top first
  std::vector<Parte> vigentes_;  // with a cause still standing, oldest first
  std::optional<std::string> texto_;

  void unir();
};

}  // namespace travia
