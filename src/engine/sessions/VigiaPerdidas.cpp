#include "engine/sessions/VigiaPerdidas.h"

namespace travia {
namespace {

// The operator hears of a loss that lasts longer than this, or of this much lost at once.
constexpr double kSegundoPerdido = 1.0;
// Quiet this long, a key may be told again.
constexpr double kSilencioParaRepetir = 60.0;

}  // namespace

bool VigiaPerdidas::observar(const std::string& clave, std::int64_t total, double porSegundo, double ahora) {
  auto [it, nueva] = claves_.try_emplace(clave);
  Estado& e = it->second;
  if (nueva || total < e.total) {
    // A first sight, or a counter that started over (a new session): a new baseline.
    e.total = total;
    e.visto = ahora;
    e.inicio.reset();
    return false;
  }
  const auto crecio = total - e.total;
  const double antes = e.visto;
  e.total = total;
  e.visto = ahora;
  if (crecio == 0) {
    e.inicio.reset();
    e.perdido = 0;
    if (e.avisado && ahora - e.ultimaPerdida >= kSilencioParaRepetir) e.avisado = false;
    return false;
  }
  if (!e.inicio) {
    e.inicio = antes;
    e.perdido = 0;
  }
  e.perdido += static_cast<double>(crecio);
  e.ultimaPerdida = ahora;
  if (e.avisado) return false;
  if (ahora - *e.inicio > kSegundoPerdido || e.perdido >= porSegundo * kSegundoPerdido) {
    e.avisado = true;
    return true;
  }
  return false;
}

}  // namespace travia
