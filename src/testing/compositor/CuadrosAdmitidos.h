#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compositor/LienzoRender.h"
#include "testing/VigiaNucleos.h"

namespace travia::pruebas {

// The most skipped frames the machine may excuse on one canvas in one run, however much it held back:
// a tenth of a second at 30 fps.
inline constexpr std::int64_t kSaltosAdmitidosMaximos = 3;

// What a run's canvas figures are allowed, and why.
struct JuicioCuadros {
  bool aceptado = false;
  // The skipped frames excused.
  std::int64_t admitidos = 0;
  // Each skip and what covered it, the slow frames and the worst render: for the failure's message.
  std::string explicacion;
};

// Judges a canvas's figures from a run whose render threads had real-time priority, against the
// retentions a VigiaNucleos saw meanwhile (nullopt: nothing watched the cores).
// - A frame whose render took longer than its period fails, whatever was seen: a slow render is the
//   program's own fault, and it is also what made the next frames late.
// - A skip is excused only for the frames a retention overlapping its span (from the deadline missed to
//   the wake, a couple of milliseconds either side) can explain, one per period of overlap started; a
//   skip without its times (beyond the ones the canvas keeps) is never excused; at most
//   kSaltosAdmitidosMaximos are excused in all.
// - With nothing watching, one late frame (skipped or slow) is allowed: without real-time priority the
//   render thread shares the cores with the encoders under the ordinary scheduler.
JuicioCuadros juzgarCuadros(const EstadisticasRenderLienzo& est,
                            const std::optional<std::vector<Retencion>>& retenciones);

// Whether a canvas's rate over its last second is what a run must show: one frame short of its target at most,
// never above it.
bool ritmoAdmitido(const EstadisticasRenderLienzo& est);

// One canvas's figures from a run, under the name the messages give it.
struct CuadrosDeLienzo {
  std::string nombre;
  EstadisticasRenderLienzo est;
};

// Whether a run whose canvases failed the check (ritmoAdmitido, juzgarCuadros) is measured again instead of
// judged, and why: each failure and what overlapped it, for the log.
struct Repeticion {
  bool repetir = false;
  // Empty when no canvas failed.
  std::string motivo;
};

// Only a failure the machine itself explains is measured again; one that is the program's own fails every run
// alike or, worse, only some, so repeating it could only hide it. A run is repeated when the cores were watched,
// some canvas failed, and on every failed canvas:
// - every skip kept its times and a retention at its own time explains all its frames (as juzgarCuadros counts);
// - no frame is slow: the figures keep no time for a slow frame, so nothing can lay one beside a retention;
// - a rate below ritmoAdmitido lacks no more frames than its explained skips took away (where the last second
//   lies is not known, so no more can be asked); a rate above the target is never the machine's doing.
// With nothing watching the cores no failure is explained.
Repeticion decidirRepeticion(const std::vector<CuadrosDeLienzo>& lienzos,
                             const std::optional<std::vector<Retencion>>& retenciones);

}  // namespace travia::pruebas
