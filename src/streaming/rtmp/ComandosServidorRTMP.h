#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "streaming/rtmp/LectorChunksRTMP.h"
#include "streaming/rtmp/MensajeRTMP.h"
#include "streaming/rtmp/ValorAMF0.h"

namespace travia {

// What a publisher makes of the messages a server sends it once the handshake is done: the chunk reader
// with the bounds a publisher can afford, the values of a command message, and what a command means at
// the step the client is at. Nothing here sends or fails; the client acts on the answer.
// Thread: plain functions and values.
namespace ComandosServidorRTMP {

// The longest message a server may send us. A publisher gets only commands and control messages, the
// longest of them a few KiB; a server that announces more is refused before anything of it is stored,
// whatever its chunk size.
inline constexpr std::size_t largoMaximoMensaje = 256 * 1024;

// A fresh reader for one connection: chunk size 128, messages up to largoMaximoMensaje, and unfinished
// messages of all chunk streams together held to a few of them.
LectorChunksRTMP lector();

// The AMF0 values of a command message (AMF0, or AMF3 with its leading byte); none for any other message.
std::optional<std::vector<ValorAMF0>> valores(const MensajeRTMP& m);

// The client's step, as far as commands care.
enum class Etapa { conectandoApp, creandoFlujo, publicando, cerrando, otra };

struct Respuesta {
  enum class Tipo {
    ninguna,              // nothing to do: unknown, out of step, or a reply to nothing pending
    conectado,            // connect accepted
    flujoCreado,          // createStream accepted; idFlujo when the server gave a usable one
    publicacionIniciada,  // NetStream.Publish.Start while publishing
    claveEnUso,           // NetStream.Publish.BadName
    claveIncorrecta,      // NetStream.Publish.Denied or NetConnection.Connect.Rejected
    conexionRechazada,    // _error for connect; detalle is the server's text
    flujoRechazado,       // _error for createStream; detalle is the server's text
    errorReportado,       // onStatus of level "error"; detalle is its description, else its code
    cerrada,              // "close" outside the polite close
  };
  Tipo tipo = Tipo::ninguna;
  std::string detalle;  // the server's own words, as sent (secrets are the client's to remove)
  std::optional<std::uint32_t> idFlujo;

  bool operator==(const Respuesta&) const = default;
};

Respuesta interpretar(const std::vector<ValorAMF0>& valores, Etapa etapa, double transaccionConnect,
                      double transaccionCreate);

}  // namespace ComandosServidorRTMP

}  // namespace travia
