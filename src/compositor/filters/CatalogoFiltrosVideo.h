#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

// A filter type as the filter window lists it, without an instance.
struct TipoFiltroVideo {
  std::string_view tipoID;
  std::string_view nombreTipo;
  std::function<DiccionarioAjustes()> ajustesPorDefecto;
  std::function<std::vector<DescripcionAjusteCaptura>()> propiedades;
  std::function<std::shared_ptr<FiltroVideoComposicion>()> crear;
};

// The video filter types in the order of the menu for adding one.
// Thread: any thread (the list is built once).
namespace CatalogoFiltrosVideo {
const std::vector<TipoFiltroVideo>& tipos();
// A new filter of the type whose id matches exactly (case-sensitive); null
// for an id no type carries.
std::shared_ptr<FiltroVideoComposicion> crear(std::string_view tipo);
}  // namespace CatalogoFiltrosVideo

}  // namespace travia
