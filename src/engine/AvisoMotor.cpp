#include "engine/AvisoMotor.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace travia {

std::string AvisoMotor::poner(Redaccion redactar, bool sumar, std::string causa) {
  if (!causa.empty()) {
    std::erase_if(vigentes_, [&](const Parte& p) { return p.causa == causa; });
    std::erase_if(partes_, [&](const Parte& p) { return p.causa == causa; });
    vigentes_.push_back({redactar, causa, {}});
  }
  // A part joins only a warning that still says something.
  if (!sumar || !texto_ || texto_->empty()) partes_.clear();
  std::string texto = redactar();
  partes_.push_back({std::move(redactar), std::move(causa), texto});
  unir();
  return texto;
}

bool AvisoMotor::retirar(const std::string& causa) {
  if (causa.empty()) return false;
  std::erase_if(vigentes_, [&](const Parte& p) { return p.causa == causa; });
  if (std::erase_if(partes_, [&](const Parte& p) { return p.causa == causa; }) == 0) return false;
  if (partes_.empty() && !vigentes_.empty()) {
    Parte vuelve = vigentes_.back();
    vuelve.escrita = vuelve.redactar();
    partes_.push_back(std::move(vuelve));
  }
  if (partes_.empty()) {
    texto_.reset();
  } else {
    unir();
  }
  return true;
}

bool AvisoMotor::descartar() {
  vigentes_.clear();
  if (!texto_) return false;
  partes_.clear();
  texto_.reset();
  return true;
}

bool AvisoMotor::redactarDeNuevo() {
  if (!texto_) return false;
  const std::string antes = *texto_;
  for (auto& p : partes_) p.escrita = p.redactar();
  unir();
  return *texto_ != antes;
}

void AvisoMotor::unir() {
  std::string texto;
  for (std::size_t i = 0; i < partes_.size(); ++i) {
    if (i > 0) texto += '\n';
    texto += partes_[i].escrita;
  }
  texto_ = std::move(texto);
}

}  // namespace travia
