#include "platform/image/LectorNV12.h"

#include <cmath>
#include <cstring>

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

// The wide vectors below pass only between functions inlined into the two
// entry points, so none ever crosses a call in the baseline's convention.
#pragma GCC diagnostic ignored "-Wpsabi"

using VB = u8 __attribute__((vector_size(16)));
using VI = std::int32_t __attribute__((vector_size(64)));
using VW = u16 __attribute__((vector_size(32)));
using VW2 = u16 __attribute__((vector_size(64)));
using VD = std::uint32_t __attribute__((vector_size(64)));

// Sixteen pixels from an even column: the same sums as pixel(), lane by lane.
inline __attribute__((always_inline)) void bloque(const u8* yp, const u8* cp, const Coeficientes& k, u16* d) {
  VB y, c;
  std::memcpy(&y, yp, sizeof y);
  std::memcpy(&c, cp, sizeof c);
  const VB cbb = __builtin_shufflevector(c, c, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14);
  const VB crb = __builtin_shufflevector(c, c, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15);
  const VI yv = (__builtin_convertvector(y, VI) - k.base) * k.y;
  const VI cb = __builtin_convertvector(cbb, VI) - 128, cr = __builtin_convertvector(crb, VI) - 128;
  auto canal = [](VI v) {
    v >>= kBits;
    v = v < 0 ? VI{} : v;
    v = v > kUno ? VI{} + kUno : v;
    return __builtin_convertvector(v, VW);
  };
  const VW b = canal(yv + cb * k.b + kMedio);
  const VW g = canal(yv - cr * k.gr - cb * k.gb + kMedio);
  const VW r = canal(yv + cr * k.r + kMedio);
  const VW a = VW{} + static_cast<u16>(kUno);
  const VD bg = reinterpret_cast<VD>(VW2(__builtin_shufflevector(b, g, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                                                   23, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                                                   14, 30, 15, 31)));
  const VD ra = reinterpret_cast<VD>(VW2(__builtin_shufflevector(r, a, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                                                   23, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                                                   14, 30, 15, 31)));
  const VD p0 = __builtin_shufflevector(bg, ra, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const VD p1 = __builtin_shufflevector(bg, ra, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  std::memcpy(d, &p0, sizeof p0);
  std::memcpy(d + 32, &p1, sizeof p1);
}

// Columns sx … sx + n − 1 of one luma row and its chroma row.
inline __attribute__((always_inline)) void convertir(const u8* yp, const u8* cp, int sx, int n, const Coeficientes& k,
                                                     u16* d) {
  int i = 0;
  // An odd first column shares its chroma with the column before it.
  if (sx % 2 != 0 && n > 0) {
    pixel(yp[sx], cp[sx - 1], cp[sx], k, d);
    i = 1;
  }
  for (; i + 16 <= n; i += 16) bloque(yp + sx + i, cp + sx + i, k, d + 4 * i);
  for (; i < n; ++i) {
    const int x = sx + i, c = x & ~1;
    pixel(yp[x], cp[c], cp[c + 1], k, d + 4 * i);
  }
}

__attribute__((flatten)) void convertirBase(const u8* yp, const u8* cp, int sx, int n, const Coeficientes& k, u16* d) {
  convertir(yp, cp, sx, n, k, d);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void convertirAncho(const u8* yp, const u8* cp, int sx, int n,
                                                             const Coeficientes& k, u16* d) {
  convertir(yp, cp, sx, n, k, d);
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
