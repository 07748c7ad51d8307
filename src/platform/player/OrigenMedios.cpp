#include "platform/player/OrigenMedios.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace travia::plataforma {

namespace {

// Each permitted scheme with what its demuxer opens beneath it (HLS segments
// and keys over http(s)/crypto, RTSP's RTP over UDP or TCP, RTMPS over TLS).
constexpr std::array<std::string_view, 6> kEsquemasRed = {"http", "https", "rtmp", "rtmps", "rtsp", "srt"};
constexpr std::string_view kListaRed = "http,https,tls,tcp,crypto,httpproxy,rtmp,rtmps,rtsp,rtp,udp,srt";
constexpr std::string_view kListaLocal = "file";

}  // namespace

std::string esquemaDe(std::string_view url) {
  const auto dos = url.find("://");
  if (dos == std::string_view::npos || dos == 0) return {};
  std::string esquema(url.substr(0, dos));
  for (char& c : esquema) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    c = static_cast<char>(std::tolower(u));
  }
  return esquema;
}

bool esquemaRedPermitido(std::string_view esquema) {
  return std::find(kEsquemasRed.begin(), kEsquemasRed.end(), esquema) != kEsquemasRed.end();
}

namespace detalle {

std::optional<ErrorMedios> opcionesApertura(const OrigenMedios& origen,
                                            std::vector<std::pair<std::string, std::string>>& opciones) {
  opciones.clear();
  if (origen.direccion.empty()) return ErrorMedios{TipoErrorMedios::direccionInvalida, "empty address"};
  if (origen.local) {
    opciones.emplace_back("protocol_whitelist", kListaLocal);
    return std::nullopt;
  }
  const std::string esquema = esquemaDe(origen.direccion);
  if (esquema.empty()) return ErrorMedios{TipoErrorMedios::direccionInvalida, origen.direccion};
  if (!esquemaRedPermitido(esquema)) return ErrorMedios{TipoErrorMedios::protocoloNoPermitido, esquema};
  // The protocols' own limit sits a second behind ours, so a silent peer is
  // reported as our time-out rather than as whatever the demuxer makes of
  // the protocol's.
  const auto micro = std::to_string(static_cast<long long>((std::max(origen.limiteSegundos, 0.1) + 1.0) * 1e6));
  opciones.emplace_back("protocol_whitelist", kListaRed);
  opciones.emplace_back("tls_verify", "1");
  if (!origen.archivoCA.empty()) opciones.emplace_back("ca_file", origen.archivoCA);
  opciones.emplace_back("rw_timeout", micro);
  // RTSP names its socket limit differently.
  if (esquema == "rtsp") opciones.emplace_back("timeout", micro);
  // A live RTMP pull otherwise probes for seconds before the first frame.
  opciones.emplace_back("analyzeduration", "2000000");
  return std::nullopt;
}

}  // namespace detalle

}  // namespace travia::plataforma
