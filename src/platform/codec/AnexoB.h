#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace travia::plataforma {

// Splits an Annex B byte stream (NAL units behind 3- or 4-byte start codes)
// into its NAL units, without the start codes.
std::vector<std::span<const std::uint8_t>> unidadesNAL(std::span<const std::uint8_t> anexoB);

// The sequence and picture parameter sets (NAL types 7 and 8) of an Annex B
// stream, in stream order.
std::vector<std::vector<std::uint8_t>> conjuntosParametros(std::span<const std::uint8_t> anexoB);

// Rewrites one access unit from Annex B into NAL units each preceded by a
// 4-byte big-endian length, into `salida` (reused, so no allocation once warm).
// Parameter sets are left out of `salida`; when `conjuntos` is given they are
// appended to it instead.
void anexoBALongitudes(std::span<const std::uint8_t> anexoB, std::vector<std::uint8_t>& salida,
                       std::vector<std::vector<std::uint8_t>>* conjuntos);

}  // namespace travia::plataforma
