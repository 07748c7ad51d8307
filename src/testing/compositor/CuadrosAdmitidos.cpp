#include "testing/compositor/CuadrosAdmitidos.h"

#include <fmt/format.h>

#include <algorithm>

namespace travia::pruebas {

namespace {

// A watcher wakes once a millisecond: the core may have been held up to that long before the wake it
// missed, and the render thread's wake and the watcher's come in either order.
constexpr std::int64_t kHolguraNs = 2'000'000;

double segundos(std::uint64_t ns) { return static_cast<double>(ns) / 1e9; }
double milisegundos(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

JuicioCuadros juzgarCuadros(const EstadisticasRenderLienzo& est,
                            const std::optional<std::vector<Retencion>>& retenciones) {
  JuicioCuadros j;
  const auto periodoNs =
      static_cast<std::int64_t>(1e9 / static_cast<double>(std::max<std::int64_t>(est.fpsObjetivo, 1)));
  j.explicacion = fmt::format("{} saltados, {} lentos (peor {:.1f} ms, periodo {:.1f} ms)", est.cuadrosSaltados,
                              est.cuadrosLentos, est.tiempoRenderPeorMs, milisegundos(periodoNs));
  if (!retenciones) {
    j.admitidos = 1;
    j.aceptado = est.cuadrosSaltados + est.cuadrosLentos <= 1;
    j.explicacion += "; sin vigía de núcleos: un cuadro tardío admitido";
    return j;
  }
  std::int64_t cubiertos = 0;
  std::int64_t conTiempos = 0;
  const std::size_t guardados = std::min(est.saltosGuardados, est.saltos.size());
  for (std::size_t i = 0; i < guardados; ++i) {
    const SaltoCuadros& s = est.saltos[i];
    conTiempos += s.cuadros;
    std::int64_t solape = 0;
    const Retencion* causa = nullptr;
    for (const auto& r : *retenciones) {
      const auto desde =
          std::max(static_cast<std::int64_t>(s.desdeNs), static_cast<std::int64_t>(r.desdeNs) - kHolguraNs);
      const auto hasta =
          std::min(static_cast<std::int64_t>(s.hastaNs), static_cast<std::int64_t>(r.hastaNs) + kHolguraNs);
      if (hasta - desde > solape) {
        solape = hasta - desde;
        causa = &r;
      }
    }
    const std::int64_t explicados = std::min(s.cuadros, (solape + periodoNs - 1) / periodoNs);
    cubiertos += explicados;
    j.explicacion += fmt::format("; salto de {} a {:.6f} s (+{:.1f} ms): ", s.cuadros, segundos(s.desdeNs),
                                 milisegundos(static_cast<std::int64_t>(s.hastaNs - s.desdeNs)));
    if (causa) {
      j.explicacion += fmt::format(
          "{} explicados por el núcleo {} retenido {:.1f} ms desde {:.6f} s", explicados, causa->nucleo,
          milisegundos(static_cast<std::int64_t>(causa->hastaNs - causa->desdeNs)), segundos(causa->desdeNs));
    } else {
      j.explicacion += "ninguna retención a esa hora";
    }
  }
  if (est.cuadrosSaltados > conTiempos) {
    j.explicacion += fmt::format("; {} saltados sin su hora", est.cuadrosSaltados - conTiempos);
  }
  j.admitidos = std::min(cubiertos, kSaltosAdmitidosMaximos);
  j.explicacion += fmt::format("; {} admitidos (como mucho {})", j.admitidos, kSaltosAdmitidosMaximos);
  j.aceptado = est.cuadrosLentos == 0 && est.cuadrosSaltados <= j.admitidos;
  return j;
}

}  // namespace travia::pruebas
