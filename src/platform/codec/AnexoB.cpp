/*
 * Cuts a start-code stream into NAL units and sorts them into parameter sets and the rest.
 * unidadesNAL does the scan, and the other two functions pass its result through esConjunto. Its
 * spans point into the caller's bytes and last only as long as that buffer, whereas the other two
 * hand out copies.
 */
#include "platform/codec/AnexoB.h"

#include "platform/bytes/OrdenBytes.h"

namespace travia::plataforma {

namespace {

constexpr std::uint8_t kTipoSPS = 7;
constexpr std::uint8_t kTipoPPS = 8;

bool esConjunto(std::span<const std::uint8_t> nal) {
  if (nal.empty()) return false;
  // The low five bits hold the type: 0x67 gives 7 and 0x68 gives 8.
  const auto tipo = nal[0] & 0x1F;
  return tipo == kTipoSPS || tipo == kTipoPPS;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> unidadesNAL(std::span<const std::uint8_t> b) {
  std::vector<std::span<const std::uint8_t>> nals;
  const std::size_t n = b.size();
  std::size_t inicio = n;  // start of the current NAL unit, n while none
  std::size_t i = 0;
  while (i + 3 <= n) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      if (inicio < n) {
        std::size_t fin = i;
        // Trailing zeros belong to the next start code (4-byte form) or are padding.
        while (fin > inicio && b[fin - 1] == 0) --fin;
        // Two start codes in a row give an empty span here, so callers must check before reading
        // nal[0].
        nals.push_back(b.subspan(inicio, fin - inicio));
      }
      i += 3;
      // A start code that ends the stream leaves inicio equal to n, which counts as no unit.
      inicio = i;
    } else {
      ++i;
    }
  }
  if (inicio < n) nals.push_back(b.subspan(inicio));
  return nals;
}

std::vector<std::vector<std::uint8_t>> conjuntosParametros(std::span<const std::uint8_t> anexoB) {
  std::vector<std::vector<std::uint8_t>> conjuntos;
  for (auto nal : unidadesNAL(anexoB)) {
    if (esConjunto(nal)) conjuntos.emplace_back(nal.begin(), nal.end());
  }
  return conjuntos;
}

void anexoBALongitudes(std::span<const std::uint8_t> anexoB, std::vector<std::uint8_t>& salida,
                       std::vector<std::vector<std::uint8_t>>* conjuntos) {
  salida.clear();
  for (auto nal : unidadesNAL(anexoB)) {
    if (nal.empty()) continue;
    if (esConjunto(nal)) {
      if (conjuntos) conjuntos->emplace_back(nal.begin(), nal.end());
      continue;
    }
    // The length leaves out its own four bytes: a 3-byte unit is written as 00 00 00 03 and then
    // its data.
    agregarBE32(salida, static_cast<std::uint32_t>(nal.size()));
    salida.insert(salida.end(), nal.begin(), nal.end());
  }
}

}  // namespace travia::plataforma
