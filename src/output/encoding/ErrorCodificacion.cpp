#include "output/encoding/ErrorCodificacion.h"

#include <ostream>

#include <fmt/format.h>

namespace travia {

namespace {

template <class... Ts>
struct Visitante : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Visitante(Ts...) -> Visitante<Ts...>;

}  // namespace

std::string ErrorCodificacion::descripcion() const {
  return std::visit(
      Visitante{
          [](const SesionVideo& e) {
            return fmt::format("No se pudo crear el codificador H.264 por hardware ({})", e.estado);
          },
          [](const Propiedad& e) { return fmt::format("El codificador no aceptó {} ({})", e.nombre, e.estado); },
          [](const Audio& e) { return fmt::format("Codificador AAC: {}", e.mensaje); },
      },
      caso);
}

std::ostream& operator<<(std::ostream& os, const ErrorCodificacion& error) { return os << error.descripcion(); }

}  // namespace travia
