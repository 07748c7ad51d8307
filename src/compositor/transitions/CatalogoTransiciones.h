#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// A transition type as the interface lists it, without an instance.
struct TipoTransicion {
  std::string_view tipoID;
  std::string_view nombreTipo;
  std::function<DiccionarioAjustes()> ajustesPorDefecto;
  std::function<std::vector<DescripcionAjusteCaptura>()> propiedades;
  std::function<std::shared_ptr<TransicionRender>()> crear;
};

// The transition types in the order the interface offers them.
// Thread: any thread (the list is built once).
namespace CatalogoTransiciones {
inline constexpr double duracionPorDefecto = 0.3;
const std::vector<TipoTransicion>& tipos();
// A new transition of the type whose id matches exactly; null otherwise.
std::shared_ptr<TransicionRender> crear(std::string_view tipo);
}  // namespace CatalogoTransiciones

}  // namespace travia
