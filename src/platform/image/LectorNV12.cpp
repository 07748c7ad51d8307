#include "platform/image/LectorNV12.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/image/RenderRapido.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma::rapido {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// 1.0 in the working rows, as the renderer holds it.
constexpr int kUno = 255 << 7;
// The sums carry 14 bits below the working value's unit: with the largest
// coefficient (709 video range blue) and the widest inputs they stay under
// 2^31, and each coefficient's rounding moves a value by a hundredth of a unit.
constexpr int kBits = 14;
constexpr int kMedio = 1 << (kBits - 1);

// Y′ = (Y − base)·y; R′ = Y′ + r·Cr; B′ = Y′ + b·Cb; G′ = Y′ − gr·Cr − gb·Cb,
// chroma centred on 128: G′ is what the float nodes get from R′ and B′
// before they are clamped.
struct Coeficientes {
  int base, y, r, b, gr, gb;
};

Coeficientes calcular(bool bt601, bool video) {
  const double kr = bt601 ? 0.299 : 0.2126, kb = bt601 ? 0.114 : 0.0722, kg = 1 - kr - kb;
  const double escalaY = video ? 1 / 219.0 : 1 / 255.0, escalaC = video ? 1 / 224.0 : 1 / 255.0;
  const double uno = static_cast<double>(kUno) * (1 << kBits);
  const double fr = 2 * (1 - kr), fb = 2 * (1 - kb);
  auto k = [&](double v) { return static_cast<int>(std::lround(v * uno)); };
  return {video ? 16 : 0, k(escalaY), k(fr * escalaC), k(fb * escalaC), k(kr * fr / kg * escalaC),
          k(kb * fb / kg * escalaC)};
}

// The float nodes read every matrix but 601 as 709, and every range but
// video as full.
const Coeficientes& coeficientes(const Colorimetria& c) {
  static const Coeficientes tabla[4] = {calcular(false, false), calcular(false, true), calcular(true, false),
                                        calcular(true, true)};
  return tabla[(c.matriz == MatrizColor::bt601 ? 2 : 0) + (c.rango == RangoColor::video ? 1 : 0)];
}

inline int acotar(int v) { return v < 0 ? 0 : (v > kUno ? kUno : v); }

inline void pixel(int y, int cb, int cr, const Coeficientes& k, u16* d) {
  const int yv = (y - k.base) * k.y;
  cb -= 128;
  cr -= 128;
  d[0] = static_cast<u16>(acotar((yv + cb * k.b + kMedio) >> kBits));
  d[1] = static_cast<u16>(acotar((yv - cr * k.gr - cb * k.gb + kMedio) >> kBits));
  d[2] = static_cast<u16>(acotar((yv + cr * k.r + kMedio) >> kBits));
  d[3] = static_cast<u16>(kUno);
}

// Columns sx … sx + n − 1 of one luma row and its chroma row, from pixel i
// on (an odd column shares its chroma with the column before it).
inline void cola(const u8* yp, const u8* cp, int sx, int i, int n, const Coeficientes& k, u16* d) {
  for (; i < n; ++i) {
    const int x = sx + i, c = x & ~1;
    pixel(yp[x], cp[c], cp[c + 1], k, d + 4 * i);
  }
}

void convertirBase(const u8* yp, const u8* cp, int sx, int n, const Coeficientes& k, u16* d) {
  cola(yp, cp, sx, 0, n, k, d);
}

#if defined(__x86_64__) || defined(__i386__)
#define TRAVIA_AVX2 __attribute__((target("avx2")))

TRAVIA_AVX2 inline __m256i canal(__m256i v) {
  v = _mm256_srai_epi32(v, kBits);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(kUno));
}

// Eight pixels from an even column: pixel()'s sums, lane by lane.
TRAVIA_AVX2 inline void ocho(const u8* yp, const u8* cp, const Coeficientes& k, u16* d) {
  const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yp)));
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cp));
  const __m128i cbb = _mm_shuffle_epi8(c, _mm_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m128i crb = _mm_shuffle_epi8(c, _mm_setr_epi8(1, 1, 3, 3, 5, 5, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i medio = _mm256_set1_epi32(128);
  const __m256i cb = _mm256_sub_epi32(_mm256_cvtepu8_epi32(cbb), medio);
  const __m256i cr = _mm256_sub_epi32(_mm256_cvtepu8_epi32(crb), medio);
  const __m256i yv = _mm256_mullo_epi32(_mm256_sub_epi32(y, _mm256_set1_epi32(k.base)), _mm256_set1_epi32(k.y));
  const __m256i base = _mm256_add_epi32(yv, _mm256_set1_epi32(kMedio));
  const __m256i b = canal(_mm256_add_epi32(base, _mm256_mullo_epi32(cb, _mm256_set1_epi32(k.b))));
  const __m256i g = canal(_mm256_sub_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(cr, _mm256_set1_epi32(k.gr)),
                                                                   _mm256_mullo_epi32(cb, _mm256_set1_epi32(k.gb)))));
  const __m256i r = canal(_mm256_add_epi32(base, _mm256_mullo_epi32(cr, _mm256_set1_epi32(k.r))));
  // A pixel is two 32-bit words, B | G << 16 and R | A << 16.
  const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi32(g, 16));
  const __m256i ra = _mm256_or_si256(r, _mm256_set1_epi32(kUno << 16));
  const __m256i p0 = _mm256_unpacklo_epi32(bg, ra), p1 = _mm256_unpackhi_epi32(bg, ra);  // 0 1 4 5 | 2 3 6 7
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_permute2x128_si256(p0, p1, 0x31));
}

TRAVIA_AVX2 void convertirAncho(const u8* yp, const u8* cp, int sx, int n, const Coeficientes& k, u16* d) {
  int i = 0;
  if (sx % 2 != 0 && n > 0) {
    pixel(yp[sx], cp[sx - 1], cp[sx], k, d);
    i = 1;
  }
  for (; i + 8 <= n; i += 8) ocho(yp + sx + i, cp + sx + i, k, d + 4 * i);
  cola(yp, cp, sx, i, n, k, d);
}
#endif

}  // namespace

void filaNV12(const CapaRapida& capa, int y, int x, int n, std::uint16_t* d, bool avx2) {
  const BufferPixeles& b = *capa.nv12;
  const FuenteBGRA& f = capa.fuente;
  // Engine rows count upwards from the bottom; buffer rows from the top.
  const int fila = f.alto - 1 - (y - f.dy);
  const u8* yp = b.plano(0) + static_cast<std::size_t>(fila) * b.paso(0);
  const u8* cp = b.plano(1) + static_cast<std::size_t>(fila / 2) * b.paso(1);
  const Coeficientes& k = coeficientes(b.colorimetria());
#if defined(__x86_64__) || defined(__i386__)
  if (avx2 && hayAvx2()) return convertirAncho(yp, cp, x - f.dx, n, k, d);
#endif
  convertirBase(yp, cp, x - f.dx, n, k, d);
}

}  // namespace travia::plataforma::rapido
