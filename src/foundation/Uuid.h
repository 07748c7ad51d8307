#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace travia {

// A 128-bit identity of the saved records. Written as the 36-character hyphenated form in upper-case
// hexadecimal (also the keychain account of a destination's key); read in either case.
// Thread: plain value.
class Uuid {
 public:
  // The nil UUID; records get a random one through nuevo().
  constexpr Uuid() = default;
  explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A random (version 4) UUID.
  static Uuid nuevo();

  // Exactly 8-4-4-4-12 hexadecimal digits of either case; anything else (braces, blanks, no hyphens) is none.
  static std::optional<Uuid> desdeTexto(std::string_view texto);

  std::string texto() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

// JSON form: the upper-case text; a text that is no UUID throws ErrorJSON and fails the document.
void to_json(nlohmann::json& j, const Uuid& u);
void from_json(const nlohmann::json& j, Uuid& u);

// nuevo() as text, for identities that are kept as strings.
inline std::string nuevoUuidTexto() { return Uuid::nuevo().texto(); }

}  // namespace travia

template <>
struct std::hash<travia::Uuid> {
  std::size_t operator()(const travia::Uuid& u) const noexcept {
    std::uint64_t h = 0;
    for (auto b : u.bytes()) h = h * 1099511628211ULL ^ b;
    return static_cast<std::size_t>(h);
  }
};
