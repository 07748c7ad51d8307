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
// written) stands while its cause does, every standing part shown together,
// oldest first, so two canvases losing frames are both named. A part without
// a cause (a refused start) hides them until it is replaced or dismissed;
// then what still stands shows again, so a failure hidden under a passing
// remark is not forgotten. Dismissing clears only what the operator saw.
// Thread: main queue.
class AvisoMotor {
 public:
  // Writes a part in the language in force; called again after a change of
  // language, so it holds copies of what it needs, never references.
  using Redaccion = travia::Redaccion;

  const std::optional<std::string>& texto() const { return texto_; }
  // Shows a part. With a `causa`, the part stands until retirar(causa) or
  // until it is dismissed, shown with every other standing part in place of
  // any part without a cause; one raised again for the same cause takes the
  // place of the first. Without one, below the parts still shown when
  // `sumar`, else in their place. Returns the part as written now.
  std::string poner(Redaccion redactar, bool sumar, std::string causa = {});
  // The cause is over: its part leaves the header, or leaves the standing
  // parts hidden under another. True when the text shown changed.
  bool retirar(const std::string& causa);
  // Clears what is shown: the operator has seen it. Standing parts that were
  // shown are forgotten; those hidden under a part without a cause show
  // now. False when nothing was shown.
  bool descartar();
  // Writes every part again; true when the text shown changed.
  bool redactarDeNuevo();

 private:
  struct Parte {
    Redaccion redactar;
    std::string causa;  // empty: nothing to wait for
    std::string escrita;
  };
  std::vector<Parte> vigentes_;  // with a cause still standing, oldest first
  std::vector<Parte> notas_;     // without a cause, top first
  // Whether the standing parts are shown, above the notes; false while a
  // note hides them.
  bool conVigentes_ = true;
  std::optional<std::string> texto_;

  void unir();
};

}  // namespace travia
