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

}  // namespace travia::pruebas
