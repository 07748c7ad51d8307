/*
 * Turns an encoder creation error into one line of text in the interface language. The visitor
 * picks the template for the case the variant holds, and printing the error to a stream gives that
 * same line.
 */
#include "output/encoding/ErrorCodificacion.h"

#include <ostream>

#include "foundation/Idioma.h"

namespace travia {

namespace {

// Inherits one lambda per error case and joins their call operators into one overload set, so a
// case added to the variant without a matching lambda stops std::visit from compiling.
template <class... Ts>
struct Visitante : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Visitante(Ts...) -> Visitante<Ts...>;

}  // namespace

std::string ErrorCodificacion::descripcion() const {
  return std::visit(Visitante{
                        [](const SesionVideo& e) {
                          using plataforma::MotivoFalloCodec;
                          std::string motivo;
                          switch (e.motivo) {
                            case MotivoFalloCodec::configuracion:
                              motivo = T("no admite este tamaño, perfil o tasa de bits");
                              break;
                            case MotivoFalloCodec::memoria: motivo = T("no hay memoria suficiente"); break;
                            case MotivoFalloCodec::noDisponible: motivo = T("no está instalado en este sistema"); break;
                            case MotivoFalloCodec::dispositivo: motivo = T("la tarjeta gráfica no responde"); break;
                            // The only reason that shows the numeric status; the others replace it
                            // with words.
                            case MotivoFalloCodec::otro: motivo = T("error {0} de la biblioteca", e.estado); break;
                          }
                          // motivo is already translated here, so the reason and this template are
                          // separate table entries.
                          return T("No se pudo crear el codificador H.264 {0}: {1}", e.codificador, motivo);
                        },
                        [](const Propiedad& e) { return T("El codificador no aceptó {0} ({1})", e.nombre, e.estado); },
                        [](const Audio& e) { return T("Codificador AAC: {0}", T(e.mensaje)); },
                    },
                    caso);
}

std::ostream& operator<<(std::ostream& os, const ErrorCodificacion& error) { return os << error.descripcion(); }

}  // namespace travia
