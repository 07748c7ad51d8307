/*
 * Maps any integer index onto small fixed colour sets and formats seconds as clock text. The index
 * goes through modulo() and the time through segundosEnteros(), so the lookups and the printing
 * work on values already in range.
 */
#include "ui/kit/ColoresIndexados.h"

#include <cmath>
#include <cstdint>

#include "ui/kit/Paleta.h"

namespace travia {

namespace {

// In C++ the remainder takes the dividend's sign: -1 % 4 is -1, which becomes 3 here, the last
// entry.
int modulo(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

constexpr std::array<std::array<double, 3>, 4> triplesDeck{{
    {0.24, 0.55, 1.0},
    {0.96, 0.3, 0.27},
    {0.25, 0.78, 0.42},
    {0.98, 0.68, 0.2},
}};

// Whole seconds of a clock input, held to what the formats can print.
std::int64_t segundosEnteros(double x) {
  // Converting NaN, an infinity or a value beyond the integer's range is undefined, so these are
  // dealt with before the cast.
  if (!std::isfinite(x) || x <= 0.0) return 0;
  return static_cast<std::int64_t>(std::min(std::floor(x), 9.0e15));
}

}  // namespace

QColor Paleta::deck(int i) {
  switch (modulo(i, 4)) {
    case 0: return deckA();
    case 1: return deckB();
    case 2: return deckC();
    default: return deckD();
  }
}

QColor Paleta::cue(int i) {
  switch (modulo(i, 9)) {
    case 0: return QColor::fromRgbF(0.25F, 0.5F, 1.0F);
    case 1: return QColor(100, 210, 255);
    case 2: return QColor(142, 142, 147);
    case 3: return verde();
    case 4: return naranja();
    case 5: return QColor(255, 55, 95);
    case 6: return QColor(191, 90, 242);
    case 7: return rojo();
    default: return amarillo();
  }
}

std::array<double, 3> rgbDeck(int i) { return triplesDeck[static_cast<std::size_t>(modulo(i, 4))]; }

// 3725.9 gives 3725 whole seconds and prints as "62:05".
QString reloj(double segundos) {
  const std::int64_t s = segundosEnteros(segundos);
  return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

QString relojFino(double segundos) {
  const std::int64_t s = segundosEnteros(segundos);
  const double x = std::isfinite(segundos) ? std::max(segundos, 0.0) : 0.0;
  // Truncating keeps 59.97 at "0:59.9", where rounding would carry into the next second. The cap
  // leaves the product at 9.0e15 at most, where a double still holds whole numbers exactly.
  const auto decimas = static_cast<long long>(std::fmod(std::trunc(std::min(x, 9.0e14) * 10.0), 10.0));
  return QString::asprintf("%lld:%02lld.%lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60),
                           decimas);
}

}  // namespace travia
