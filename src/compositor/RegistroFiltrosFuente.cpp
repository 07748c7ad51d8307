/*
 * Keeps the list of video filters set on each media source, with both reading and writing done
 * under the compositor lock.
 */
#include "compositor/RegistroFiltrosFuente.h"

#include <mutex>

#include "compositor/MotorGraficoComposicion.h"

namespace travia {

RegistroFiltrosFuente& RegistroFiltrosFuente::compartido() {
  static RegistroFiltrosFuente registro;
  return registro;
}

std::vector<std::shared_ptr<FiltroVideoComposicion>> RegistroFiltrosFuente::filtros(
    const std::shared_ptr<FuenteMedios>& fuente) const {
  std::scoped_lock cerrojo(cerrojoComposicion());
  if (!fuente) return {};
  // The caller gets a copy of the list, so a later establecer does not change it in their hands.
  const auto it = tabla_.find(std::weak_ptr<FuenteMedios>(fuente));
  return it == tabla_.end() ? std::vector<std::shared_ptr<FiltroVideoComposicion>>{} : it->second;
}

void RegistroFiltrosFuente::establecer(std::vector<std::shared_ptr<FiltroVideoComposicion>> filtros,
                                       const std::shared_ptr<FuenteMedios>& fuente) {
  std::scoped_lock cerrojo(cerrojoComposicion());
  // Entries of sources that are gone are dropped at each write, even one with a null source.
  std::erase_if(tabla_, [](const auto& e) { return e.first.expired(); });
  if (!fuente) return;
  // An empty list removes the entry, and filtros answers the same for both.
  if (filtros.empty()) {
    tabla_.erase(std::weak_ptr<FuenteMedios>(fuente));
  } else {
    tabla_[std::weak_ptr<FuenteMedios>(fuente)] = std::move(filtros);
  }
}

}  // namespace travia
