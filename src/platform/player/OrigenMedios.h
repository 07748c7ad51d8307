#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace travia::plataforma {

// Why a media input could not be opened or stopped playing. The words the
// operator reads are chosen above this layer; `detalle` carries the library's
// own text for logs and for the "{1}" of a warning.
enum class TipoErrorMedios {
  noEncontrado,          // a local file that is not there
  protocoloNoPermitido,  // a scheme outside the whitelist
  direccionInvalida,     // empty, or not a URL
  tiempoAgotado,         // our own open/read limit passed
  conexion,              // refused, reset, unreachable
  certificado,           // TLS peer not trusted or not the host asked for
  sinFlujos,             // no audio or video stream in it
  formatoNoCompatible,   // not a container or codec we can read
  lectura,               // a read failed during play
  cancelado,             // closed by its owner while it ran
};

struct ErrorMedios {
  TipoErrorMedios tipo = TipoErrorMedios::formatoNoCompatible;
  std::string detalle;
};

// Where media comes from and what the libraries may do to get it. A local
// file may only be read through the "file" protocol, so a playlist or a
// container inside it cannot reach the network or other local resources
// through "concat", "subfile" or "data"; a network address may only use the
// streaming protocols and what they are built on, never "file". TLS always
// verifies the peer and its host name against the system store (or the
// given CA file).
struct OrigenMedios {
  std::string direccion;  // a path (local) or a URL (network)
  bool local = true;
  // PEM bundle that replaces the system store (tests run their own CA).
  std::string archivoCA;
  // Network only: the open (connect, handshake, probing) gives up after
  // this long, and so does a read that gets no data for this long.
  double limiteSegundos = 15.0;
};

// The schemes a network address may name.
bool esquemaRedPermitido(std::string_view esquema);
// The scheme of a URL in lower case ("https"), empty when there is none.
std::string esquemaDe(std::string_view url);

namespace detalle {
// Library options for opening `origen`: protocol whitelist, TLS
// verification, time-outs. Checks the scheme of a network address first.
std::optional<ErrorMedios> opcionesApertura(const OrigenMedios& origen,
                                            std::vector<std::pair<std::string, std::string>>& opciones);
}  // namespace detalle

}  // namespace travia::plataforma
