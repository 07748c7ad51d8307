/*
 * Turns what a camera offers and what the settings ask for into one concrete request: pixel code,
 * size and frame duration. A preset is resolved first to a size and then to a rate found at that
 * size, and both go through the same exact search that manual settings use directly. Nothing is
 * kept between calls but a constant table, and a failed choice is an empty optional.
 */
#include "sources/camera/EleccionFormatoCamara.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace travia::EleccionFormatoCamara {

namespace {

using plataforma::DispositivoCamara;
using plataforma::FormatoCamara;
using plataforma::PeticionCamara;
using plataforma::RangoFps;

// Absorbs small rounding in reported rates: a range topping at 29.995 still holds 30, while one
// topping at 29.97 does not, since 30 is above 29.98.
constexpr double kHolgura = 0.01;

bool contiene(const RangoFps& r, double fps) { return fps >= r.minimo - kHolgura && fps <= r.maximo + kHolgura; }

bool esNV12(const FormatoCamara& f) { return f.codigo == static_cast<std::uint32_t>(plataforma::CodigoCamara::nv12); }

std::int64_t pixeles(int ancho, int alto) { return static_cast<std::int64_t>(ancho) * alto; }

// The size a quality row or a size row names on this device.
std::optional<std::pair<int, int>> tamanoDe(const DispositivoCamara& d, const PreajusteCamara& p) {
  // Past this check there is at least one format, which is why `elegido` can be dereferenced at
  // the end without a test.
  if (d.formatos.empty()) return std::nullopt;
  if (p.ancho > 0) {
    if (!admite(d, p)) return std::nullopt;
    return std::pair{p.ancho, p.alto};
  }
  const FormatoCamara* elegido = nullptr;
  if (p.id == "media" || p.id == "baja") {
    const std::int64_t meta = p.id == "media" ? pixeles(640, 480) : pixeles(320, 240);
    for (const auto& f : d.formatos)
      if (!elegido || std::llabs(pixeles(f.ancho, f.alto) - meta) < std::llabs(pixeles(elegido->ancho, elegido->alto) - meta))
        elegido = &f;
  } else {
    const auto mayor = [&](bool pide30) {
      const FormatoCamara* m = nullptr;
      for (const auto& f : d.formatos) {
        // A format with no ranges fails this test, so it can win only in the pass that does not
        // ask for 30 fps.
        const bool da30 = std::ranges::any_of(f.rangos, [](const RangoFps& r) { return r.maximo >= 30 - kHolgura; });
        if ((!pide30 || da30) && (!m || pixeles(f.ancho, f.alto) > pixeles(m->ancho, m->alto))) m = &f;
      }
      return m;
    };
    elegido = mayor(true);
    if (!elegido) elegido = mayor(false);
  }
  return std::pair{elegido->ancho, elegido->alto};
}

// The highest rate up to 30 any format of the size offers, else the lowest.
double ritmoDe(const DispositivoCamara& d, std::pair<int, int> tamano) {
  // A range of 15 to 60 gives 30 and one of 5 to 25 gives 25. With only 50 to 60 this stays at -1
  // and 50 is returned. With no range at all the result is infinity, for which elegirFormato()
  // finds no format.
  double hasta30 = -1;
  double menor = std::numeric_limits<double>::infinity();
  for (const auto& f : d.formatos) {
    if (f.ancho != tamano.first || f.alto != tamano.second) continue;
    for (const auto& r : f.rangos) {
      if (r.minimo <= 30 + kHolgura) hasta30 = std::max(hasta30, std::min(r.maximo, 30.0));
      menor = std::min(menor, r.minimo);
    }
  }
  return hasta30 > 0 ? hasta30 : menor;
}

}  // namespace

const std::vector<PreajusteCamara>& preajustesSesion() {
  static const std::vector<PreajusteCamara> tabla{
      {"3840x2160", "3840x2160", 3840, 2160}, {"1920x1080", "1920x1080", 1920, 1080},
      {"1280x720", "1280x720", 1280, 720},    {"960x540", "960x540", 960, 540},
      {"640x480", "640x480", 640, 480},       {"320x240", "320x240", 320, 240},
      {"alta", "Alta", 0, 0},                 {"media", "Media", 0, 0},
      {"baja", "Baja", 0, 0},
  };
  return tabla;
}

bool admite(const DispositivoCamara& d, const PreajusteCamara& p) {
  if (p.ancho == 0) return !d.formatos.empty();
  return std::ranges::any_of(d.formatos, [&](const FormatoCamara& f) { return f.ancho == p.ancho && f.alto == p.alto; });
}

std::optional<PeticionCamara> elegirFormato(const DispositivoCamara& d, std::optional<Tamano> tamano, double fps) {
  const FormatoCamara* elegido = nullptr;
  for (const auto& f : d.formatos) {
    // The wanted numbers' fractions are dropped; the reader caps them far below the int range.
    if (tamano && (f.ancho != static_cast<int>(tamano->ancho) || f.alto != static_cast<int>(tamano->alto))) continue;
    if (!std::ranges::any_of(f.rangos, [&](const RangoFps& r) { return contiene(r, fps); })) continue;
    if (!elegido) elegido = &f;
    if (esNV12(f)) {
      elegido = &f;
      break;
    }
  }
  if (!elegido) return std::nullopt;
  // Always finds a range, because `elegido` passed this same test in the loop.
  const auto rango = std::ranges::find_if(elegido->rangos, [&](const RangoFps& r) { return contiene(r, fps); });
  plataforma::DuracionCuadro duracion = rango->duracionMinima;
  // Asking 24 of a 5 to 30 range gives 1000/24000 s; asking 30 keeps the device's own fraction.
  if (std::abs(rango->maximo - fps) >= 0.02) {
    const double milesimas = std::round(fps * 1000);
    // Keeps the denominator nonzero and within 32 bits; outside those bounds the range's shortest
    // duration stays.
    if (milesimas >= 1 && milesimas <= std::numeric_limits<std::uint32_t>::max())
      duracion = {1000, static_cast<std::uint32_t>(milesimas)};
  }
  return PeticionCamara{elegido->codigo, elegido->ancho, elegido->alto, duracion};
}

std::optional<PeticionCamara> formatoDePreajuste(const DispositivoCamara& d, std::string_view id) {
  const auto& tabla = preajustesSesion();
  auto fila = std::ranges::find_if(tabla, [&](const PreajusteCamara& p) { return p.id == id; });
  if (fila == tabla.end()) fila = std::ranges::find_if(tabla, [](const PreajusteCamara& p) { return p.id == "alta"; });
  const auto tamano = tamanoDe(d, *fila);
  if (!tamano) return std::nullopt;
  // The rate comes from a range of this very size, so the search fails only when the size has no
  // ranges.
  return elegirFormato(d, Tamano{static_cast<double>(tamano->first), static_cast<double>(tamano->second)},
                       ritmoDe(d, *tamano));
}

}  // namespace travia::EleccionFormatoCamara
