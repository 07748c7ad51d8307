#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace travia::plataforma {

// Reads numbers from a byte span (big-endian unless the name says le), never
// past its end. A read that would run past the end takes nothing, gives 0 and
// leaves the reader failed, so that every later read fails too: a run of
// reads from untrusted bytes is checked once, after the run.
// Thread: plain value.
class LectorBytes {
 public:
  explicit LectorBytes(std::span<const std::uint8_t> datos, std::size_t posicion = 0)
      : datos_(datos), pos_(posicion), fallo_(posicion > datos.size()) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(be(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(be(2)); }
  std::uint32_t u24() { return static_cast<std::uint32_t>(be(3)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
  std::uint64_t u64() { return be(8); }
  std::uint16_t le16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t le32() { return static_cast<std::uint32_t>(le(4)); }

  // The next `n` bytes; empty (and failed) when fewer remain.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!tomar(n)) return {};
    return datos_.subspan(pos_ - n, n);
  }
  void saltar(std::size_t n) { tomar(n); }

  std::size_t posicion() const { return pos_; }
  std::size_t restantes() const { return fallo_ ? 0 : datos_.size() - pos_; }
  explicit operator bool() const { return !fallo_; }

 private:
  bool tomar(std::size_t n) {
    if (fallo_ || n > datos_.size() - pos_) {
      fallo_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  std::uint64_t be(std::size_t n) {
    if (!tomar(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t k = pos_ - n; k < pos_; ++k) v = (v << 8) | datos_[k];
    return v;
  }
  std::uint64_t le(std::size_t n) {
    if (!tomar(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t k = pos_; k > pos_ - n; --k) v = (v << 8) | datos_[k - 1];
    return v;
  }

  std::span<const std::uint8_t> datos_;
  std::size_t pos_ = 0;
  bool fallo_ = false;
};

namespace detalle {
template <int N>
void agregarBE(std::vector<std::uint8_t>& destino, std::uint64_t v) {
  static_assert(N >= 1 && N <= 8);
  for (int i = N - 1; i >= 0; --i) destino.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace detalle

// Append a number as big-endian bytes (agregarBE24: the low three of `v`).
inline void agregarBE16(std::vector<std::uint8_t>& d, std::uint16_t v) { detalle::agregarBE<2>(d, v); }
inline void agregarBE24(std::vector<std::uint8_t>& d, std::uint32_t v) { detalle::agregarBE<3>(d, v); }
inline void agregarBE32(std::vector<std::uint8_t>& d, std::uint32_t v) { detalle::agregarBE<4>(d, v); }
inline void agregarBE64(std::vector<std::uint8_t>& d, std::uint64_t v) { detalle::agregarBE<8>(d, v); }
inline void agregarLE32(std::vector<std::uint8_t>& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace travia::plataforma
