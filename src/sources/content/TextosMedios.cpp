/*
 * Turns the kind of a media error into a short phrase passed through T, using one switch with a
 * shared fallback after it.
 */
#include "sources/content/TextosMedios.h"

#include "foundation/Idioma.h"

namespace travia {

std::string describirErrorMedios(const plataforma::ErrorMedios& error) {
  using plataforma::TipoErrorMedios;
  switch (error.tipo) {
    case TipoErrorMedios::noEncontrado: return T("el archivo no existe");
    // The only case that reads error.detalle: a detail of "ftp" puts «ftp» in the phrase.
    case TipoErrorMedios::protocoloNoPermitido: return T("el protocolo «{0}» no está permitido", error.detalle);
    case TipoErrorMedios::direccionInvalida: return T("la dirección no es válida");
    case TipoErrorMedios::tiempoAgotado: return T("el servidor no respondió a tiempo");
    case TipoErrorMedios::conexion: return T("no se pudo conectar con el servidor");
    case TipoErrorMedios::certificado: return T("el certificado del servidor no es de confianza");
    case TipoErrorMedios::sinFlujos: return T("no contiene audio ni video");
    case TipoErrorMedios::lectura: return T("falló la lectura");
    case TipoErrorMedios::cancelado: return T("cancelado");
    case TipoErrorMedios::formatoNoCompatible: break;
  }
  // Reached by formatoNoCompatible, and by any value the switch does not list, so the function
  // always returns a phrase.
  return T("formato no compatible");
}

}  // namespace travia
