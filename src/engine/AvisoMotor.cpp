#include "engine/AvisoMotor.h"

#include <cstddef>
#include <string_view>

namespace travia {

std::string AvisoMotor::poner(Redaccion redactar, bool sumar) {
  // A part joins only a warning that still says something.
  if (!sumar || !texto_ || texto_->empty()) {
    partes_.clear();
    escritas_.clear();
  }
  std::string texto = redactar();
  partes_.push_back(std::move(redactar));
  escritas_.push_back(texto);
  unir();
  return texto;
}

bool AvisoMotor::retirar(const std::string& linea) {
  bool quitada = false;
  for (std::size_t i = 0; i < escritas_.size();) {
    std::string quedan;
    bool aqui = false;
    std::string_view resto = escritas_[i];
    for (;;) {
      const auto fin = resto.find('\n');
      const auto una = resto.substr(0, fin);
      if (una == linea) {
        aqui = true;
      } else {
        quedan += (quedan.empty() ? "" : "\n") + std::string(una);
      }
      if (fin == std::string_view::npos) break;
      resto.remove_prefix(fin + 1);
    }
    if (!aqui) {
      ++i;
      continue;
    }
    quitada = true;
    if (quedan.empty()) {
      partes_.erase(partes_.begin() + static_cast<std::ptrdiff_t>(i));
      escritas_.erase(escritas_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // What is left of a part of several lines stays as it now reads.
    escritas_[i] = quedan;
    partes_[i] = [quedan] { return quedan; };
    ++i;
  }
  if (!quitada) return false;
  if (escritas_.empty()) {
    texto_.reset();
  } else {
    unir();
  }
  return true;
}

bool AvisoMotor::descartar() {
  if (!texto_) return false;
  partes_.clear();
  escritas_.clear();
  texto_.reset();
  return true;
}

bool AvisoMotor::redactarDeNuevo() {
  if (!texto_) return false;
  const std::string antes = *texto_;
  for (std::size_t i = 0; i < partes_.size(); ++i) escritas_[i] = partes_[i]();
  unir();
  return *texto_ != antes;
}

void AvisoMotor::unir() {
  std::string texto;
  for (std::size_t i = 0; i < escritas_.size(); ++i) {
    if (i > 0) texto += '\n';
    texto += escritas_[i];
  }
  texto_ = std::move(texto);
}

}  // namespace travia
