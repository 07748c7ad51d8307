#include "compositor/filters/CatalogoFiltrosVideo.h"

namespace travia::CatalogoFiltrosVideo {

const std::vector<TipoFiltroVideo>& tipos() {
  // The filter types join this list, in menu order, as they are written.
  static const std::vector<TipoFiltroVideo> lista{};
  return lista;
}

std::shared_ptr<FiltroVideoComposicion> crear(std::string_view tipo) {
  for (const auto& t : tipos()) {
    if (t.tipoID == tipo) return t.crear();
  }
  return nullptr;
}

}  // namespace travia::CatalogoFiltrosVideo
