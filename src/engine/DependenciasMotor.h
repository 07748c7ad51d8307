#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/DispositivoSimple.h"
#include "foundation/FuenteMedios.h"
#include "foundation/ValorAjuste.h"

namespace travia {

class MotorGraficoComposicion;
class SalidaMonitoreoAudio;

// Builds the live source of a type id with its settings; null for a type id
// it does not know or a source that cannot be built.
using FabricaFuentes =
    std::function<std::shared_ptr<FuenteMedios>(std::string_view tipo, const DiccionarioAjustes& ajustes)>;

// A device list; may block on the sound server, so it is only called off the
// main thread.
using ListaDispositivos = std::function<std::vector<DispositivoSimple>()>;

// What the engine takes from the machine. The application hands in the real
// ones; an empty member means "none" (no source can be built, no devices, the
// null monitoring output, the shared graphics engine).
// Thread: plain value; the functions are called as their comments say.
struct DependenciasMotor {
  FabricaFuentes fabrica;       // main thread
  ListaDispositivos entradas;   // a background thread
  ListaDispositivos salidas;    // a background thread
  std::shared_ptr<SalidaMonitoreoAudio> monitor;
  std::shared_ptr<MotorGraficoComposicion> motorGrafico;
};

}  // namespace travia
