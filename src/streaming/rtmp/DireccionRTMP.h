#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace travia {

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
};

}  // namespace travia
