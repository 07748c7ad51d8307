/*
 * Creates random 16-byte identities and converts them to and from hyphenated hexadecimal text. The
 * JSON functions go through that same text form, so a document accepts exactly what the strict
 * parser accepts.
 */
#include "foundation/Uuid.h"

#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {

namespace {

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Uuid Uuid::nuevo() {
  // Seeded once per thread from the OS so identities do not repeat across runs.
  thread_local std::mt19937_64 generador{[] {
    std::random_device dispositivo;
    std::seed_seq semilla{dispositivo(), dispositivo(), dispositivo(), dispositivo()};
    return std::mt19937_64(semilla);
  }()};
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 8) {
    const std::uint64_t x = generador();
    // Each draw fills eight bytes, lowest byte first: the first draw gives b[0] to b[7], the
    // second b[8] to b[15].
    for (std::size_t k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
  }
  // The version and variant bits overwrite random ones: 0xFF in byte 6 becomes 0x4F, and 0xFF in
  // byte 8 becomes 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return Uuid(b);
}

std::optional<Uuid> Uuid::desdeTexto(std::string_view t) {
  if (t.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> b{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int alto = valorHex(t[i]);
    // Reading i + 1 stays inside the text: the length is 36 and the digit runs between hyphens are
    // 8, 4, 4, 4 and 12 long, so pairs never straddle a hyphen position. The same layout fills
    // exactly 16 bytes.
    const int bajo = valorHex(t[i + 1]);
    if (alto < 0 || bajo < 0) return std::nullopt;
    b[n++] = static_cast<std::uint8_t>(alto * 16 + bajo);
    i += 2;
  }
  return Uuid(b);
}

std::string Uuid::texto() const {
  const auto& b = bytes_;
  return fmt::format("{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                     b[15]);
}

void to_json(nlohmann::json& j, const Uuid& u) { j = u.texto(); }

void from_json(const nlohmann::json& j, Uuid& u) {
  const std::string t = textoJSON(j);
  auto leido = Uuid::desdeTexto(t);
  if (!leido) throw ErrorJSON(fmt::format("Attempted to decode UUID from invalid UUID string."));
  // Assigned only after a successful parse, so a bad text leaves u as it was.
  u = *leido;
}

}  // namespace travia
