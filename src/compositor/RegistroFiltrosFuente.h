#pragma once

#include <map>
#include <memory>
#include <vector>

#include "compositor/filters/FiltroVideoComposicion.h"
#include "foundation/FuenteMedios.h"

namespace travia {

// The video filters the operator attached to each live source, applied
// wherever the source is shown. Keyed by the source object's ownership
// (a weak reference), never by its address: a new source that happens to
// reuse a dead one's memory starts with no filters. The registry never keeps
// a source alive; entries of dead sources are dropped on the next write.
// Thread: any thread; both operations take cerrojoComposicion.
class RegistroFiltrosFuente {
 public:
  static RegistroFiltrosFuente& compartido();

  std::vector<std::shared_ptr<FiltroVideoComposicion>> filtros(const std::shared_ptr<FuenteMedios>& fuente) const;
  // An empty list removes the source's entry.
  void establecer(std::vector<std::shared_ptr<FiltroVideoComposicion>> filtros,
                  const std::shared_ptr<FuenteMedios>& fuente);

 private:
  std::map<std::weak_ptr<FuenteMedios>, std::vector<std::shared_ptr<FiltroVideoComposicion>>,
           std::owner_less<std::weak_ptr<FuenteMedios>>>
      tabla_;
};

}  // namespace travia
