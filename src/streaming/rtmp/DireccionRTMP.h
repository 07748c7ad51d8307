#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace travia {

// What makes a server address unusable, in the order it is looked at.
enum class ErrorDireccionRTMP {
  vacia,    // nothing written
  esquema,  // not rtmp:// or rtmps://
  host,     // no server name or address after the scheme
  puerto,   // a port that is no number from 0 to 65535
  ruta,     // no application path after the server
};

// A server address and stream key as the RTMP client needs them. Pure text
// work: no name lookup. Thread: plain value.
struct DireccionRTMP {
  bool seguro = false;
  std::string host;
  std::uint16_t puerto = 1935;
  std::string app;
  std::string tcUrl;
  std::string clave;

  bool operator==(const DireccionRTMP&) const = default;

  static std::optional<DireccionRTMP> interpretar(std::string_view servidor, std::string_view clave);
  // The same, saying what is wrong when it cannot be used.
  static std::expected<DireccionRTMP, ErrorDireccionRTMP> revisar(std::string_view servidor, std::string_view clave);
};

}  // namespace travia
