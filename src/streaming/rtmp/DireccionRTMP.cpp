/*
 * Splits a typed server address and stream key into the host, port, application, tcUrl and key an
 * RTMP connection needs. Parsing narrows views over the trimmed text: scheme first, then query,
 * host and port, and last the path, from which the key may be taken. The first problem met ends
 * the work with its reason.
 */
#include "streaming/rtmp/DireccionRTMP.h"

#include <algorithm>
#include <charconv>

#include "platform/unicode/Unicode.h"

namespace travia {

namespace {

// Digits are checked first, so a sign or blank is refused. from_chars then reports overflow: 65535
// passes, 65536 gives none.
std::optional<std::uint16_t> puertoDecimal(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint16_t v = 0;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || fin != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

}  // namespace

std::optional<DireccionRTMP> DireccionRTMP::interpretar(std::string_view servidor, std::string_view clave) {
  auto d = revisar(servidor, clave);
  if (!d) return std::nullopt;
  return std::move(*d);
}

std::expected<DireccionRTMP, ErrorDireccionRTMP> DireccionRTMP::revisar(std::string_view servidor,
                                                                        std::string_view claveTexto) {
  const std::string_view texto = plataforma::recortarBlancos(servidor);
  if (texto.empty()) return std::unexpected(ErrorDireccionRTMP::vacia);
  const auto sep = texto.find("://");
  if (sep == std::string_view::npos) return std::unexpected(ErrorDireccionRTMP::esquema);
  const std::string esquema = minusculas(texto.substr(0, sep));
  DireccionRTMP d;
  if (esquema == "rtmp") {
    d.seguro = false;
  } else if (esquema == "rtmps") {
    d.seguro = true;
  } else {
    return std::unexpected(ErrorDireccionRTMP::esquema);
  }
  std::string_view resto = texto.substr(sep + 3);

  // The query is cut off before the path is split, so a slash inside it is never taken for a path
  // separator. It keeps its "?" and is joined to the application again below.
  std::string_view consulta;
  if (const auto q = resto.find('?'); q != std::string_view::npos) {
    consulta = resto.substr(q);
    resto = resto.substr(0, q);
  }

  std::string_view parteHost = resto;
  std::string_view ruta;
  if (const auto barra = resto.find('/'); barra != std::string_view::npos) {
    parteHost = resto.substr(0, barra);
    ruta = resto.substr(barra + 1);
  }
  while (!ruta.empty() && ruta.back() == '/') ruta.remove_suffix(1);

  d.puerto = d.seguro ? 443 : 1935;
  bool puertoExplicito = false;
  // Brackets mark where an IPv6 address ends, so its own colons are not mistaken for the port's.
  if (!parteHost.empty() && parteHost.front() == '[' && parteHost.find(']') != std::string_view::npos) {
    const auto cierre = parteHost.find(']');
    d.host = std::string(parteHost.substr(1, cierre - 1));
    const std::string_view tras = parteHost.substr(cierre + 1);
    if (!tras.empty() && tras.front() == ':') {
      if (auto p = puertoDecimal(tras.substr(1))) {
        d.puerto = *p;
        puertoExplicito = true;
      }
    }
  } else if (const auto dosPuntos = parteHost.rfind(':'); dosPuntos != std::string_view::npos) {
    d.host = std::string(parteHost.substr(0, dosPuntos));
    auto p = puertoDecimal(parteHost.substr(dosPuntos + 1));
    if (!p) return std::unexpected(ErrorDireccionRTMP::puerto);
    d.puerto = *p;
    puertoExplicito = true;
  } else {
    d.host = std::string(parteHost);
  }
  if (d.host.empty()) return std::unexpected(ErrorDireccionRTMP::host);

  const std::string_view clave = plataforma::recortarBlancos(claveTexto);
  std::string_view app = ruta;
  d.clave = std::string(clave);
  // With no key given, the last path segment becomes the key: "live/app2/clave" gives application
  // "live/app2" and key "clave". A single segment stays the application and the key stays empty. A
  // query turns this off, leaving the path whole.
  if (clave.empty() && consulta.empty()) {
    if (const auto ultima = ruta.rfind('/'); ultima != std::string_view::npos) {
      d.clave = std::string(ruta.substr(ultima + 1));
      app = ruta.substr(0, ultima);
    }
  }
  if (ruta.empty()) return std::unexpected(ErrorDireccionRTMP::ruta);

  d.app = std::string(app) + std::string(consulta);
  d.tcUrl = esquema + "://";
  // A host with colons gets its brackets back, or its end could not be told from the port.
  if (d.host.find(':') != std::string::npos) {
    d.tcUrl += "[" + d.host + "]";
  } else {
    d.tcUrl += d.host;
  }
  // The port appears in tcUrl only when the address gave one, even if it equals the default.
  if (puertoExplicito) d.tcUrl += ":" + std::to_string(d.puerto);
  d.tcUrl += "/" + d.app;
  return d;
}

}  // namespace travia
