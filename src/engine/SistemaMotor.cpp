#include "engine/SistemaMotor.h"

#include "audio/SalidaMonitoreoSonido.h"
#include "sources/CatalogoFuentes.h"

namespace travia {

DependenciasMotor dependenciasDelSistema() {
  DependenciasMotor d;
  d.fabrica = [](std::string_view tipo, const DiccionarioAjustes& ajustes) {
    return CatalogoFuentes::crearFuente(tipo, ajustes);
  };
  // The microphone list's permission warning is not shown here; the
  // settings window asks for the list itself when it needs it.
  d.entradas = [] {
    std::vector<DispositivoSimple> lista;
    for (const auto& opcion : CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::microfonos, {}).opciones) {
      const auto id = opcion.valor.texto();
      if (id && !id->empty()) lista.push_back({*id, opcion.etiqueta});
    }
    return lista;
  };
  d.salidas = [] {
    std::vector<DispositivoSimple> lista;
    for (const auto& dispositivo : SalidaMonitoreoAudio::dispositivos()) {
      lista.push_back({dispositivo.uid, dispositivo.nombre});
    }
    return lista;
  };
  d.monitor = std::make_shared<SalidaMonitoreoSonido>();
  return d;
}

}  // namespace travia
