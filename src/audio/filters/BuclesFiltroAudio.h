#pragma once

// Marks a function to be built twice, baseline and AVX2, the loader choosing.
// Not under ThreadSanitizer: the loader runs the picker before the
// sanitizer's runtime exists, and the instrumented picker crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define TRAVIA_AUDIO_ANCHO __attribute__((target_clones("avx2", "default")))
#else
#define TRAVIA_AUDIO_ANCHO
#endif

#include <cstdint>

namespace travia {

// Eight lanes, which the baseline build carries as two halves: the same
// operations lane by lane in both builds, so the same bits. Passed by
// reference only, so a wide one never crosses a call of the baseline build.
using VectorAudio8 = float __attribute__((vector_size(32)));
using EnterosAudio8 = std::int32_t __attribute__((vector_size(32)));

// The per-sample loops every filter shares, built twice (baseline unit and
// AVX2) with the loader choosing one for the processor at hand. Each sample is
// multiplied on its own, so both builds give the same bits.
// Thread: any thread.

// Both sides by one gain.
void escalarLados(float* l, float* r, int n, float g) noexcept;
// Both sides by a gain per sample.
void escalarLadosPorMuestra(float* l, float* r, const float* g, int n) noexcept;
// The louder side of each sample: d[i] = max(|l[i]|, |r[i]|).
void picoLados(const float* l, const float* r, float* d, int n) noexcept;
// A peak follower over x, in place: each sample becomes the follower after
// it, which rises by `ataque` and falls by `liberacion` (one-pole
// coefficients). Returns the highest value it took.
float seguirEnvolvente(float* x, int n, float& envolvente, float ataque, float liberacion) noexcept;
// A compressor's gain from its follower, in place: salida · (e / umbral) to
// the power −pendiente over the threshold, exactly salida at or under it.
// Its own power (a log2 and an exp2 as short series) rather than the C
// library's, so it is the same in every lane of both builds; relative error
// under 1e-5.
void gananciaCompresion(float* e, int n, float umbral, float pendiente, float salida) noexcept;

}  // namespace travia
