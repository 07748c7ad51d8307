/*
 * Turns the shared sound model's microphones into settings options, keeping their order and moving
 * each name and description across.
 */
#include "sources/audioinput/ListaMicrofonos.h"

#include "platform/sound/ModeloDispositivosSonido.h"

namespace travia {

std::vector<OpcionAjusteCaptura> opcionesMicrofonos() {
  std::vector<OpcionAjusteCaptura> opciones;
  for (auto& f : plataforma::ModeloDispositivosSonido::compartido()->microfonos())
    opciones.emplace_back(std::move(f.nombre), std::move(f.descripcion));
  return opciones;
}

}  // namespace travia
