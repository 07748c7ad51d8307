/*
 * Decides whether a canvas's skipped and slow frames can be blamed on the machine. Each skip with
 * a recorded time is matched against the core retentions a watcher noted, and the overlap is
 * turned into a number of explained frames. One entry point judges a single canvas; the other goes
 * through several and says whether a failed run deserves repeating, using that same judgement to
 * pass over the good ones. Both also build a readable account of their reasons.
 */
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

// Truncated to whole nanoseconds: 60 fps gives 16666666. A target below 1 counts as 1, which
// avoids dividing by zero.
std::int64_t periodoNs(const EstadisticasRenderLienzo& est) {
  return static_cast<std::int64_t>(1e9 / static_cast<double>(std::max<std::int64_t>(est.fpsObjetivo, 1)));
}

// How many entries of saltos may be read; the lesser of the two keeps the loops inside the
// container.
std::size_t saltosConHora(const EstadisticasRenderLienzo& est) {
  return std::min(est.saltosGuardados, est.saltos.size());
}

// The frames of one skip a retention at its time explains (one per period of overlap started), the retention
// that overlaps it most, and the text that says so.
struct SaltoExplicado {
  std::int64_t explicados = 0;
  // Points into the caller's retenciones, so it is valid only while that vector is unchanged.
  const Retencion* causa = nullptr;
  std::string texto;
};

// Widens each retention by kHolguraNs at both ends and keeps the largest single overlap; overlaps
// are not added up. With a 16.67 ms period, a 3-frame skip from 100 to 150 ms and a retention from
// 90 to 120 ms overlap from 100 to 122 ms: 22 ms, rounded up to 2 frames explained.
SaltoExplicado explicarSalto(const SaltoCuadros& s, const std::vector<Retencion>& retenciones, std::int64_t periodo) {
  SaltoExplicado e;
  std::int64_t solape = 0;
  for (const auto& r : retenciones) {
    const auto desde =
        std::max(static_cast<std::int64_t>(s.desdeNs), static_cast<std::int64_t>(r.desdeNs) - kHolguraNs);
    const auto hasta =
        std::min(static_cast<std::int64_t>(s.hastaNs), static_cast<std::int64_t>(r.hastaNs) + kHolguraNs);
    // Starting from zero, this leaves causa null when nothing overlaps; on a tie the earlier
    // retention stays.
    if (hasta - desde > solape) {
      solape = hasta - desde;
      e.causa = &r;
    }
  }
  // No overlap gives 0, and a long one never explains more frames than the skip lost.
  e.explicados = std::min(s.cuadros, (solape + periodo - 1) / periodo);
  e.texto = fmt::format("salto de {} a {:.6f} s (+{:.1f} ms): ", s.cuadros, segundos(s.desdeNs),
                        milisegundos(static_cast<std::int64_t>(s.hastaNs - s.desdeNs)));
  if (e.causa) {
    e.texto += fmt::format(
        "{} explicados por el núcleo {} retenido {:.1f} ms desde {:.6f} s", e.explicados, e.causa->nucleo,
        milisegundos(static_cast<std::int64_t>(e.causa->hastaNs - e.causa->desdeNs)), segundos(e.causa->desdeNs));
  } else {
    e.texto += "ninguna retención a esa hora";
  }
  return e;
}

}  // namespace

JuicioCuadros juzgarCuadros(const EstadisticasRenderLienzo& est,
                            const std::optional<std::vector<Retencion>>& retenciones) {
  JuicioCuadros j;
  const auto periodo = periodoNs(est);
  j.explicacion = fmt::format("{} saltados, {} lentos (peor {:.1f} ms, periodo {:.1f} ms)", est.cuadrosSaltados,
                              est.cuadrosLentos, est.tiempoRenderPeorMs, milisegundos(periodo));
  // No value means nobody watched; an empty list means the watcher saw no retention, and then no
  // skip is excused.
  if (!retenciones) {
    j.admitidos = 1;
    j.aceptado = est.cuadrosSaltados + est.cuadrosLentos <= 1;
    j.explicacion += "; sin vigía de núcleos: un cuadro tardío admitido";
    return j;
  }
  std::int64_t cubiertos = 0;
  std::int64_t conTiempos = 0;
  for (std::size_t i = 0; i < saltosConHora(est); ++i) {
    const auto e = explicarSalto(est.saltos[i], *retenciones, periodo);
    conTiempos += est.saltos[i].cuadros;
    cubiertos += e.explicados;
    j.explicacion += "; " + e.texto;
  }
  // Skips counted without a stored time cannot be matched, so they add nothing to cubiertos.
  if (est.cuadrosSaltados > conTiempos) {
    j.explicacion += fmt::format("; {} saltados sin su hora", est.cuadrosSaltados - conTiempos);
  }
  j.admitidos = std::min(cubiertos, kSaltosAdmitidosMaximos);
  j.explicacion += fmt::format("; {} admitidos (como mucho {})", j.admitidos, kSaltosAdmitidosMaximos);
  // With a watcher a single slow frame is enough to fail, as slow frames carry no time to match.
  j.aceptado = est.cuadrosLentos == 0 && est.cuadrosSaltados <= j.admitidos;
  return j;
}

// At a target of 60, accepts from 59 to 60 fps, both included.
bool ritmoAdmitido(const EstadisticasRenderLienzo& est) {
  const auto objetivo = static_cast<double>(est.fpsObjetivo);
  return est.fpsReales >= objetivo - 1 && est.fpsReales <= objetivo;
}

// Asks for a repeat only when some canvas failed and each fault noted in the failing ones is
// explained by a retention. One unexplained fault in any of them rules it out.
Repeticion decidirRepeticion(const std::vector<CuadrosDeLienzo>& lienzos,
                             const std::optional<std::vector<Retencion>>& retenciones) {
  Repeticion r;
  // Without a watcher this starts false, and anotar can only lower it, so no repeat is asked for.
  bool explicados = static_cast<bool>(retenciones);
  for (const auto& [nombre, est] : lienzos) {
    if (ritmoAdmitido(est) && juzgarCuadros(est, retenciones).aceptado) continue;
    std::string texto;
    const auto anotar = [&](const std::string& fallo, bool explicado) {
      texto += fmt::format("{}{}{}", texto.empty() ? "" : "; ", fallo, explicado ? "" : " (sin explicar)");
      explicados = explicados && explicado;
    };
    std::int64_t cuadrosExplicados = 0;
    std::int64_t conTiempos = 0;
    for (std::size_t i = 0; i < saltosConHora(est); ++i) {
      const auto& s = est.saltos[i];
      conTiempos += s.cuadros;
      if (!retenciones) {
        anotar(fmt::format("salto de {} a {:.6f} s", s.cuadros, segundos(s.desdeNs)), false);
        continue;
      }
      const auto e = explicarSalto(s, *retenciones, periodoNs(est));
      cuadrosExplicados += e.explicados;
      // A partly explained skip counts as unexplained here: 2 of 3 frames is not enough.
      anotar(e.texto, e.explicados == s.cuadros);
    }
    if (est.cuadrosSaltados > conTiempos) {
      anotar(fmt::format("{} saltados sin su hora", est.cuadrosSaltados - conTiempos), false);
    }
    if (est.cuadrosLentos > 0) {
      anotar(fmt::format("{} lentos (peor {:.1f} ms), sin su hora", est.cuadrosLentos, est.tiempoRenderPeorMs), false);
    }
    // A low rate is excused only if the explained skips cover the shortfall: 57 fps against 60
    // needs at least 3 explained frames. Running too fast is never excused.
    if (!ritmoAdmitido(est)) {
      const double faltan = static_cast<double>(est.fpsObjetivo) - est.fpsReales;
      if (faltan < 0) {
        anotar(fmt::format("{:.1f} fps, más que su ritmo", est.fpsReales), false);
      } else {
        anotar(fmt::format("{:.1f} fps, faltan {:.0f} cuadros y sus saltos explicados suman {}", est.fpsReales, faltan,
                           cuadrosExplicados),
               faltan <= static_cast<double>(cuadrosExplicados));
      }
    }
    r.motivo += fmt::format("{}{}: {}", r.motivo.empty() ? "" : " · ", nombre, texto);
  }
  // An empty reason means that each canvas passed.
  if (r.motivo.empty()) return r;
  if (!retenciones) r.motivo += " · sin vigía de núcleos: no se sabe qué retuvo la máquina";
  r.repetir = explicados;
  return r;
}

}  // namespace travia::pruebas
