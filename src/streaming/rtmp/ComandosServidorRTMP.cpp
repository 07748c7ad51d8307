/*
 * Turns a server's command messages into the one answer the publishing client acts on. A message
 * body is decoded into AMF0 values, and those values are then read against the client's current
 * step and the transaction numbers of its two requests. No state is kept here, so the caller
 * supplies the step and both numbers each time. Whatever does not fit yields the default answer,
 * ninguna.
 */
#include "streaming/rtmp/ComandosServidorRTMP.h"

#include <cmath>

namespace travia::ComandosServidorRTMP {

namespace {

// A null pointer and a value that is not a string both read as empty text.
std::string cadenaDe(const ValorAMF0* v) {
  if (!v) return {};
  return v->cadena().value_or(std::string{});
}

Respuesta respuesta(Respuesta::Tipo tipo, std::string detalle = {}) {
  Respuesta r;
  r.tipo = tipo;
  r.detalle = std::move(detalle);
  return r;
}

}  // namespace

LectorChunksRTMP lector() {
  LectorChunksRTMP r;
  r.largoMaximo = largoMaximoMensaje;
  // A real server interleaves a message or two; a few whole ones is room enough.
  r.limiteParcial = 4 * largoMaximoMensaje;
  return r;
}

std::optional<std::vector<ValorAMF0>> valores(const MensajeRTMP& m) {
  switch (m.tipo) {
    case MensajeRTMP::tipoComandoAMF3:
      // The leading byte is skipped below, so an empty body must leave first or begin() + 1 would
      // pass the end.
      if (m.datos.empty()) return std::nullopt;
      return LectorAMF0::decodificarTodo(Bytes(m.datos.begin() + 1, m.datos.end()));
    case MensajeRTMP::tipoComandoAMF0: return LectorAMF0::decodificarTodo(m.datos);
    default: return std::nullopt;
  }
}

Respuesta interpretar(const std::vector<ValorAMF0>& v, Etapa etapa, double connect, double create) {
  using Tipo = Respuesta::Tipo;
  if (v.empty() || !v[0].cadena()) return {};
  const std::string nombre = *v[0].cadena();
  // A missing or non-numeric transaction number reads as 0.
  const double id = v.size() > 1 ? v[1].numero().value_or(0) : 0;

  if (nombre == "_result") {
    // Number and step must both match, so a reply arriving after the client has moved on changes
    // nothing.
    if (id == connect && etapa == Etapa::conectandoApp) return respuesta(Tipo::conectado);
    if (id == create && etapa == Etapa::creandoFlujo) {
      Respuesta r = respuesta(Tipo::flujoCreado);
      // Only a whole-number-able value inside the unsigned 32-bit range is a stream id; anything else
      // counts as no id at all.
      if (v.size() > 3) {
        // The range is checked before the cast because converting an out-of-range double to an
        // integer is undefined. 1.9 gives stream 1, while -1 or NaN leaves idFlujo unset.
        if (auto n = v[3].numero(); n && std::isfinite(*n) && *n >= 0 && std::trunc(*n) <= 4294967295.0) {
          r.idFlujo = static_cast<std::uint32_t>(std::trunc(*n));
        }
      }
      return r;
    }
    return {};
  }

  if (nombre == "_error") {
    const ValorAMF0 info = v.size() >= 4 ? v[3] : ValorAMF0::nulo();
    std::string texto = cadenaDe(info["description"]);
    if (texto.empty()) texto = cadenaDe(info["code"]);
    if (id == connect) return respuesta(Tipo::conexionRechazada, std::move(texto));
    if (id == create) return respuesta(Tipo::flujoRechazado, std::move(texto));
    return {};
  }

  if (nombre == "onStatus") {
    const ValorAMF0& info = v.size() >= 4 ? v[3] : v.back();
    const std::string code = cadenaDe(info["code"]);
    if (code == "NetStream.Publish.Start") {
      return respuesta(etapa == Etapa::publicando ? Tipo::publicacionIniciada : Tipo::ninguna);
    }
    if (code == "NetStream.Publish.BadName") return respuesta(Tipo::claveEnUso);
    if (code == "NetStream.Publish.Denied" || code == "NetConnection.Connect.Rejected")
      return respuesta(Tipo::claveIncorrecta);
    // Reached only by codes not handled above; a status whose level is not "error" needs no
    // action.
    if (cadenaDe(info["level"]) == "error") {
      const std::string descripcion = cadenaDe(info["description"]);
      return respuesta(Tipo::errorReportado, descripcion.empty() ? code : descripcion);
    }
    return {};
  }

  if (nombre == "close" && etapa != Etapa::cerrando) return respuesta(Tipo::cerrada);
  return {};
}

}  // namespace travia::ComandosServidorRTMP
