/*
 * Computes grey-scale patterns from closed formulas and hands them out as cached pictures, or
 * loads one from an image file. A request goes through imagen(), which looks in the cache, then
 * either decodes the named file or has generar() sample valor() at each pixel centre. The cache
 * and its lock are shared by all callers. Only successful results are stored.
 */
#include "compositor/transitions/GeneradorImagenesLuma.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "compositor/FuncionesComposicion.h"
#include "platform/image_decode/ImagenFija.h"

namespace travia::GeneradorImagenesLuma {

namespace {

constexpr double kPi = std::numbers::pi;
// Same proportion as the generated size, 960 / 540, so distances in x and y are comparable once x
// is scaled by it.
constexpr double kAspecto = 16.0 / 9.0;
// The distance from the centre to a corner in aspect-corrected units.
constexpr double kRadioEsquina = 1.0198644305936566;

double trunc(double u) { return std::trunc(u); }
// Keeps the sign of its argument because trunc rounds towards zero; for the non-negative
// coordinates generar() passes it is a sawtooth from 0 to just under 1.
double frac(double u) { return u - std::trunc(u); }
double limitar(double u) { return std::clamp(u, 0.0, 1.0); }
double lerp(double p, double q, double w) { return p + w * (q - p); }

// A repeatable pseudo-random value for a lattice point: the same i, j and semilla give the same
// result on each run. The arithmetic is unsigned on purpose, since there overflow wraps in a
// defined way. Dividing by the largest 32-bit value puts the result in 0 to 1, both ends included.
double reticula(std::int64_t i, std::int64_t j, std::int64_t semilla) {
  std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u + static_cast<std::uint32_t>(j) * 668265263u +
                    static_cast<std::uint32_t>(semilla) * 1442695041u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return h / 4294967295.0;
}

// Value noise: blends the hashed values at the four corners of the cell around (x, y), first along
// x on both edges, then along y.
double ruido(double x, double y, std::int64_t semilla) {
  const auto ix = static_cast<std::int64_t>(std::floor(x));
  const auto iy = static_cast<std::int64_t>(std::floor(y));
  const double fx = x - static_cast<double>(ix), fy = y - static_cast<double>(iy);
  // The smoothing weights have zero slope at 0 and 1, so neighbouring cells join without a visible
  // crease. For example fx = 0.25 gives 2.5 * 0.0625 = 0.15625, and 0.5 stays 0.5.
  const double sx = (3 - 2 * fx) * fx * fx, sy = (3 - 2 * fy) * fy * fy;
  const double abajo = lerp(reticula(ix, iy, semilla), reticula(ix + 1, iy, semilla), sx);
  const double arriba = lerp(reticula(ix, iy + 1, semilla), reticula(ix + 1, iy + 1, semilla), sx);
  return lerp(abajo, arriba, sy);
}

// Sums five layers of noise, each at twice the frequency and half the weight of the one before,
// with its own seed. The weights add up to 0.96875, so dividing by 0.97 keeps the result just
// below 1.
double fbm(double x, double y) {
  return (0.5 * ruido(x, y, 0) + 0.25 * ruido(2 * x, 2 * y, 1) + 0.125 * ruido(4 * x, 4 * y, 2) +
          0.0625 * ruido(8 * x, 8 * y, 3) + 0.03125 * ruido(16 * x, 16 * y, 4)) /
         0.97;
}

// The length test must come first: without it the unsigned subtraction would wrap for a text
// shorter than the suffix.
bool terminaEn(const std::string& texto, std::string_view sufijo) {
  return texto.size() >= sufijo.size() && texto.compare(texto.size() - sufijo.size(), sufijo.size(), sufijo) == 0;
}

bool esTipo(std::string_view id) {
  const auto& t = tipos();
  return std::any_of(t.begin(), t.end(), [&](const auto& p) { return p.first == id; });
}

std::mutex& cerrojo() {
  static std::mutex m;
  return m;
}

// Touch this map only while holding cerrojo(); imagen() takes the lock before it asks for it.
std::map<std::string, plataforma::Imagen, std::less<>>& cache() {
  static std::map<std::string, plataforma::Imagen, std::less<>> c;
  return c;
}

}  // namespace

// An id added here also needs its own branch in valor(). Without one it would be accepted and
// silently produce the horizontal ramp.
const std::vector<std::pair<std::string, std::string>>& tipos() {
  static const std::vector<std::pair<std::string, std::string>> lista{
      {"linear-h", "Lineal horizontal"},
      {"linear-v", "Lineal vertical"},
      {"linear-topleft", "Lineal superior izquierdo"},
      {"linear-topright", "Lineal superior derecho"},
      {"barndoor-h", "Barndoor horizontal"},
      {"barndoor-v", "Barndoor vertical"},
      {"barndoor-botleft", "Barndoor inferior izquierdo"},
      {"barndoor-topleft", "Barndoor superior izquierdo"},
      {"box-topleft", "Caja superior izquierda"},
      {"box-topright", "Caja superior derecha"},
      {"box-botleft", "Caja inferior izquierda"},
      {"box-botright", "Caja inferior derecha"},
      {"square", "Cuadrado"},
      {"burst", "Ráfaga"},
      {"clock", "Reloj"},
      {"fan", "Ventilador"},
      {"spiral", "Espiral"},
      {"blinds-h", "Persiana horizontal"},
      {"strips-h", "Rayas horizontales"},
      {"strips-v", "Rayas verticales"},
      {"checkerboard-small", "Pequeño tablero de ajedrez"},
      {"circles", "Círculos"},
      {"curtain", "Cortina"},
      {"zigzag-h", "Zigzag horizontal"},
      {"zigzag-v", "Zigzag vertical"},
      {"sinus9", "Seno 9"},
      {"cloud", "Nube"},
      {"watercolor", "Acuarela"},
  };
  return lista;
}

double valor(std::string_view id, double x, double y) {
  const double dx = (x - 0.5) * kAspecto, dy = y - 0.5;
  // Distance and angle are lambdas so that only the patterns using them pay for the root and the
  // arctangent. The distance is 0 at the centre and 1 in a corner.
  const auto d = [&] { return std::sqrt(dx * dx + dy * dy) / kRadioEsquina; };
  const auto theta = [&] {
    // Swapping the usual arguments puts angle 0 straight up and makes it grow clockwise. At (0.9,
    // 0.5) it is a quarter turn, 0.25; the left half comes out negative and is moved up by 1.
    const double t = std::atan2(dx, -dy) / (2 * kPi);
    return t < 0 ? t + 1 : t;
  };
  if (id == "linear-h") return x;
  if (id == "linear-v") return y;
  if (id == "linear-topleft") return (x + y) / 2;
  if (id == "linear-topright") return (1 - x + y) / 2;
  if (id == "barndoor-h") return 2 * std::abs(x - 0.5);
  if (id == "barndoor-v") return 2 * std::abs(y - 0.5);
  if (id == "barndoor-botleft") return std::abs(x - (1 - y));
  if (id == "barndoor-topleft") return std::abs(x - y);
  if (id == "box-topleft") return std::max(x, y);
  if (id == "box-topright") return std::max(1 - x, y);
  if (id == "box-botleft") return std::max(x, 1 - y);
  if (id == "box-botright") return std::max(1 - x, 1 - y);
  if (id == "square") return 2 * std::max(std::abs(x - 0.5), std::abs(y - 0.5));
  if (id == "burst") return std::min(d(), 1.0);
  if (id == "clock") return theta();
  // The angle is measured from the middle of the bottom edge. As 1 - y is not negative inside the
  // picture, it stays within a quarter turn either side, and the result within 0 to 1.
  if (id == "fan") return std::abs(std::atan2(dx, 1 - y)) / (kPi / 2);
  if (id == "spiral") {
    const double r = d(), t = theta();
    // The floor picks the winding and t rises along it, so the value grows steadily from the
    // centre outwards. With r = 0.5 and t = 0.25 the winding is floor(1.75) = 1, giving 0.01 +
    // 0.245 * 1.25 = 0.31625.
    return std::min(0.02 * r + 0.25 * 0.98 * (std::floor(4 * r - t) + t), 1.0);
  }
  if (id == "blinds-h") return frac(8 * y);
  if (id == "strips-h") return 0.5 * frac(8 * y) + 0.5 * x;
  if (id == "strips-v") return 0.5 * frac(12 * x) + 0.5 * y;
  if (id == "checkerboard-small") {
    // Cells whose column and row add up to an odd number start at 0.5, so even cells change in the
    // first half of the wipe and odd ones in the second.
    const bool impar = static_cast<std::int64_t>(trunc(16 * x) + trunc(9 * y)) % 2 != 0;
    return 0.5 * frac(16 * x) + (impar ? 0.5 : 0);
  }
  if (id == "circles") {
    const double u = frac(16 * x) - 0.5, v = frac(9 * y) - 0.5;
    // The divisor is a hair above the half diagonal of a unit cell, about 0.70711, so the cell
    // corners end just under 1.
    return std::min(std::sqrt(u * u + v * v) / 0.7072, 1.0);
  }
  if (id == "curtain") return 1 - 0.85 * 2 * std::abs(x - 0.5) - 0.15 * y;
  if (id == "zigzag-h") return limitar(0.85 * y + 0.15 * 2 * std::abs(frac(10 * x) - 0.5));
  if (id == "zigzag-v") return limitar(0.85 * x + 0.15 * 2 * std::abs(frac(6 * y) - 0.5));
  if (id == "sinus9") return limitar(0.84 * y + 0.08 + 0.08 * std::sin(2 * kPi * 9 * x));
  // Stretches the middle of the noise range, 0.2 to 0.8, over 0 to 1 and cuts off what lies
  // beyond.
  if (id == "cloud") return limitar((fbm(6 * x, 4 * y) - 0.2) / 0.6);
  if (id == "watercolor") return limitar(0.6 * x + 0.4 * fbm(9 * x, 6 * y));
  return x;
}

std::vector<std::uint8_t> generar(std::string_view id) {
  // Needed because valor() answers unknown ids with a ramp; here the empty result tells imagen()
  // that there is no such pattern.
  if (!esTipo(id)) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ancho) * alto);
  for (int r = 0; r < alto; ++r) {
    for (int c = 0; c < ancho; ++c) {
      // Samples at pixel centres. In "linear-h" the first column is 0.5 / 960, which rounds to 0,
      // and the last is 959.5 / 960, which rounds to 255.
      const double v = valor(id, (c + 0.5) / ancho, (r + 0.5) / alto);
      const long b = std::clamp(std::lround(v * 255), 0L, 255L);
      bytes[static_cast<std::size_t>(r) * ancho + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(b);
    }
  }
  return bytes;
}

std::optional<plataforma::Imagen> imagen(const std::string& valorLuma) {
  // Held through decoding and generating as well, so two threads wanting the same pattern do not
  // both build it. The price is that requests for other patterns wait too.
  const std::scoped_lock bloqueo(cerrojo());
  auto& c = cache();
  if (const auto it = c.find(valorLuma); it != c.end()) return it->second;
  if (terminaEn(valorLuma, ".png") || terminaEn(valorLuma, ".jpg")) {
    auto buffer = plataforma::decodificarImagenFija(valorLuma);
    if (!buffer) return std::nullopt;
    const auto img = normalizarOrigenComposicion(plataforma::Imagen::desdeBuffer(std::move(buffer)));
    c.emplace(valorLuma, img);
    return img;
  }
  auto bytes = generar(valorLuma);
  if (bytes.empty()) return std::nullopt;
  const auto img = plataforma::Imagen::desdeBytes(ancho, alto, static_cast<std::size_t>(ancho),
                                                  std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  c.emplace(valorLuma, img);
  return img;
}

}  // namespace travia::GeneradorImagenesLuma
