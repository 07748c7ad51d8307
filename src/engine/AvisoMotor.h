#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace travia {

// The warning the header shows: one part or several, one per line, each
// written in the language in force and written again when the language
// changes. A part handed over already written stays as it was given.
// Thread: main queue.
class AvisoMotor {
 public:
  // Writes a part in the language in force; called again after a change of
  // language, so it holds copies of what it needs, never references.
  using Redaccion = std::function<std::string()>;

  const std::optional<std::string>& texto() const { return texto_; }
  // Shows a part: below the parts still shown when `sumar`, else in their
  // place. Returns the part as written now.
  std::string poner(Redaccion redactar, bool sumar);
  // Takes the line `linea` out of the warning, wherever it stands; the rest
  // stays. False when no line said that.
  bool retirar(const std::string& linea);
  // Clears the warning; false when none was shown.
  bool descartar();
  // Writes every part again; true when the text shown changed.
  bool redactarDeNuevo();

 private:
  std::vector<Redaccion> partes_;
  std::vector<std::string> escritas_;
  std::optional<std::string> texto_;

  void unir();
};

}  // namespace travia
