#include "engine/sessions/VigiaPerdidas.h"

#include <algorithm>

namespace travia {
namespace {

// The operator hears of a loss that lasts longer than this, or of this much lost at once.
constexpr double kSegundoPerdido = 1.0;
// A loss first seen after a long pause between observations began at most this
// long before it: the pause says nothing about when within it the loss came.
constexpr double kTramoMaximo = 0.5;
// The share of everything that may go missing over the window without a word;
// a loss in short bursts never makes a run of a second, but the audience sees
// every one of them.
constexpr double kCuota = 0.05;
constexpr double kVentana = 5.0;
// A share measured over less than this is a single hiccup, not a rate.
constexpr double kVentanaMinima = 2.0;

}  // namespace

bool VigiaPerdidas::cuotaSuperada(const Estado& e, double porSegundo, double ahora) {
  const auto& [desde, totalDesde] = e.historia.front();
  const double tramo = ahora - desde;
  if (tramo < kVentanaMinima || porSegundo <= 0) return false;
  return static_cast<double>(e.total - totalDesde) >= kCuota * porSegundo * tramo;
}

bool VigiaPerdidas::observar(const std::string& clave, std::int64_t total, double porSegundo, double ahora) {
  auto [it, nueva] = claves_.try_emplace(clave);
  Estado& e = it->second;
  if (nueva || total < e.total) {
    // A first sight, or a counter that started over (a new session): a new baseline.
    e.total = total;
    e.visto = ahora;
    e.inicio.reset();
    e.historia.assign(1, {ahora, total});
    return false;
  }
  const auto crecio = total - e.total;
  const double antes = e.visto;
  e.total = total;
  e.visto = ahora;
  e.historia.emplace_back(ahora, total);
  // The window starts at the last observation at or before its far end.
  while (e.historia.size() > 2 && e.historia[1].first <= ahora - kVentana) e.historia.pop_front();
  if (crecio == 0) {
    e.inicio.reset();
    e.perdido = 0;
    if (e.avisado && ahora - e.ultimaPerdida >= kVentana) e.avisado = false;
    return false;
  }
  if (!e.inicio) {
    e.inicio = std::max(antes, ahora - kTramoMaximo);
    e.perdido = 0;
  }
  e.perdido += static_cast<double>(crecio);
  e.ultimaPerdida = ahora;
  if (e.avisado) return false;
  if (ahora - *e.inicio > kSegundoPerdido || e.perdido >= porSegundo * kSegundoPerdido ||
      cuotaSuperada(e, porSegundo, ahora)) {
    e.avisado = true;
    return true;
  }
  return false;
}

bool VigiaPerdidas::avisoVigente(const std::string& clave) const {
  const auto it = claves_.find(clave);
  return it != claves_.end() && it->second.avisado;
}

void VigiaPerdidas::olvidar(const std::string& clave) { claves_.erase(clave); }

}  // namespace travia
