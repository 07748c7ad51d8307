#pragma once

// Separable resampling of BGRA bytes in integers: a vertical pass of 16-bit
// weights over the source rows into a 16-bit row, then a horizontal pass of
// the same weights over that row. Integer sums give the same result whatever
// the tile, and both passes use pairs of taps per multiply-add.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace travia::plataforma::nodos {

// The passes below run their AVX2 form when the processor has it and this
// holds (tests clear it to compare); both forms give the same integers.
extern bool usarAvx2EnEnteros;

// Weights sum to 1 << kBitsPeso (before taps outside a non-replicated edge
// are dropped).
constexpr int kBitsPeso = 14;

// The taps of every output position along one axis: output position
// `primero + k` reads source positions inicio[k] … inicio[k] + taps − 1, all
// within the source (edge taps folded onto the edge pixel, or dropped where
// the edge is transparent), with weights peso[k·taps …]. `taps` is even; a
// padding tap has weight 0.
struct PesosEje {
  int primero = 0;
  int taps = 0;
  std::vector<int> inicio;
  std::vector<std::int16_t> peso;
};

// The weights of `n` outputs from `primero`, of a source covering
// [fuente0, fuente0 + fuenteN), each output's normalised float weights given
// by `pesos(k, inicioSinAcotar, w)` (w has `taps` entries). Kept in a small
// process-wide table: every frame of a scaled source asks for the same ones.
// Null when the source is narrower than the taps.
// Thread: any thread.
struct ClavePesos {
  int nucleo, primero, n, taps, fuente0, fuenteN;
  double escala, despl;
  bool replicar;
  bool operator==(const ClavePesos&) const = default;
};
std::shared_ptr<const PesosEje> pesosEje(const ClavePesos& clave,
                                         const std::function<int(int k, float* w)>& pesosFlotantes);

// Vertical pass: `bytes` BGRA bytes from the first column used (n pixels),
// `filas[t]` the source row of tap t; into n pixels of 16-bit channels, each
// 64 × the byte value (kBitsPeso + 8 − 14 = 8 bits dropped). `destino` has
// room for one more pixel, which the horizontal pass may read with weight 0.
void filaVertical(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int n,
                  std::int16_t* destino) noexcept;

// The same sums kept whole: destino[c] = Σ pesos[t] · filas[t][c] over the
// 4n bytes.
void sumasFilas(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int n,
                std::int32_t* destino) noexcept;

// Adds `veces` × each of `bytes` bytes of one row into 16-bit sums, for
// block means of a few rows at once (the caller keeps the sums under 2^16).
void acumularFila(const std::uint8_t* fila, std::uint16_t veces, int bytes, std::uint16_t* sumas) noexcept;

// Horizontal pass over such a row (pixel 0 = source column `origen`): the
// outputs' four channel sums, BGRA, as 2^20 × the byte value.
void filaHorizontal(const std::int16_t* fila, int origen, const PesosEje& p, int desde, int n,
                    std::int32_t* destino) noexcept;

// n pixels of BGRA sums into RGBA floats: sum · escala + sesgo, and with
// `acotar` alpha held to [0, 1] and each colour to [0, alpha].
void sumasAFlotantes(const std::int32_t* sumas, float* destino, int n, float escala, float sesgo,
                     bool acotar) noexcept;

}  // namespace travia::plataforma::nodos
