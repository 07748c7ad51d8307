#include "foundation/Uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace travia {

std::string nuevoUuidTexto() {
  // Seeded once per thread from the OS so identities do not repeat across runs.
  thread_local std::mt19937_64 generador{[] {
    std::random_device dispositivo;
    std::seed_seq semilla{dispositivo(), dispositivo(), dispositivo(), dispositivo()};
    return std::mt19937_64(semilla);
  }()};
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 8) {
    const std::uint64_t x = generador();
    for (std::size_t k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  constexpr char hex[] = "0123456789ABCDEF";
  std::string texto;
  texto.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) texto.push_back('-');
    texto.push_back(hex[b[i] >> 4]);
    texto.push_back(hex[b[i] & 0x0F]);
  }
  return texto;
}

}  // namespace travia
