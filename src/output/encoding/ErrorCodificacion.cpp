#include "output/encoding/ErrorCodificacion.h"

#include <ostream>

#include "foundation/Idioma.h"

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
            return T("No se pudo crear el codificador H.264 por hardware ({0})", e.estado);
          },
          [](const Propiedad& e) { return T("El codificador no aceptó {0} ({1})", e.nombre, e.estado); },
          [](const Audio& e) { return T("Codificador AAC: {0}", T(e.mensaje)); },
      },
      caso);
}

std::ostream& operator<<(std::ostream& os, const ErrorCodificacion& error) { return os << error.descripcion(); }

}  // namespace travia
