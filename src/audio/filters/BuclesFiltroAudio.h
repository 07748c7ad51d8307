#pragma once

namespace travia {

// The per-sample loops every filter shares, built twice (baseline unit and
// AVX2) with the loader choosing one for the processor at hand. Each sample is
// multiplied on its own, so both builds give the same bits.
// Thread: any thread.

// Both sides by one gain.
void escalarLados(float* l, float* r, int n, float g) noexcept;
// Both sides by a gain per sample.
void escalarLadosPorMuestra(float* l, float* r, const float* g, int n) noexcept;

}  // namespace travia
