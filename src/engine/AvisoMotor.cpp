/*
 * Keeps standing parts and notes in two lists and joins the visible ones into one text. Whatever
 * alters the shown text ends in unir(), which works from each part's stored wording; only poner()
 * and redactarDeNuevo() run the writers.
 */
#include "engine/AvisoMotor.h"

#include <algorithm>
#include <utility>

namespace travia {

std::string AvisoMotor::poner(Redaccion redactar, bool sumar, std::string causa) {
  std::string texto = redactar();
  if (!causa.empty()) {
    std::erase_if(vigentes_, [&](const Parte& p) { return p.causa == causa; });
    vigentes_.push_back({std::move(redactar), std::move(causa), texto});
    notas_.clear();
    conVigentes_ = true;
  } else {
    // A note joins only a warning that still says something.
    if (!sumar || !texto_ || texto_->empty()) {
      notas_.clear();
      conVigentes_ = false;
    }
    notas_.push_back({std::move(redactar), {}, texto});
  }
  unir();
  return texto;
}

bool AvisoMotor::retirar(const std::string& causa) {
  if (causa.empty()) return false;
  // The erase comes first, so a hidden part is dropped too, though the result is then false.
  if (std::erase_if(vigentes_, [&](const Parte& p) { return p.causa == causa; }) == 0 || !conVigentes_) return false;
  unir();
  return true;
}

bool AvisoMotor::descartar() {
  if (!texto_) return false;
  if (conVigentes_) vigentes_.clear();
  notas_.clear();
  conVigentes_ = true;
  unir();
  return true;
}

bool AvisoMotor::redactarDeNuevo() {
  if (!texto_) return false;
  const std::string antes = *texto_;
  for (auto& p : vigentes_) p.escrita = p.redactar();
  for (auto& p : notas_) p.escrita = p.redactar();
  unir();
  // Still holds a value: a text existed, so some part was shown, and rewriting removes none.
  return *texto_ != antes;
}

void AvisoMotor::unir() {
  std::string texto;
  // Tracks parts, not characters: a lone empty part gives an empty text rather than none.
  bool alguna = false;
  const auto sumarParte = [&](const Parte& p) {
    if (alguna) texto += '\n';
    texto += p.escrita;
    alguna = true;
  };
  if (conVigentes_) std::ranges::for_each(vigentes_, sumarParte);
  std::ranges::for_each(notas_, sumarParte);
  if (alguna) {
    texto_ = std::move(texto);
  } else {
    texto_.reset();
  }
}

}  // namespace travia
