#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace travia {

// Pixel size and whole frame rate of one canvas. No bounds of its own: the
// profile and the settings window keep the values sensible.
// Thread: plain value.
struct FormatoVideo {
  std::int64_t ancho = 1920;
  std::int64_t alto = 1080;
  std::int64_t fps = 30;

  static const FormatoVideo horizontal;
  static const FormatoVideo vertical;

  friend bool operator==(const FormatoVideo&, const FormatoVideo&) = default;
};

inline constexpr FormatoVideo FormatoVideo::horizontal{1920, 1080, 30};
inline constexpr FormatoVideo FormatoVideo::vertical{1080, 1920, 30};

// {"alto":…,"ancho":…,"fps":…}; reading requires all three as whole numbers
// (a fractional rate such as 29.97 fails the document) and ignores other members.
void to_json(nlohmann::json& j, const FormatoVideo& f);
void from_json(const nlohmann::json& j, FormatoVideo& f);

}  // namespace travia
