/*
 * Turns the transition classes into one table of records and makes instances by id from that same
 * table. Adding a class to the table therefore makes it both listed and creatable.
 */
#include "compositor/transitions/CatalogoTransiciones.h"

#include "compositor/transitions/TransicionBarridoLuma.h"
#include "compositor/transitions/TransicionCorte.h"
#include "compositor/transitions/TransicionDeslizar.h"
#include "compositor/transitions/TransicionDesplazar.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "compositor/transitions/TransicionDesvanecerAColor.h"
#include "compositor/transitions/TransicionStinger.h"

namespace travia::CatalogoTransiciones {

namespace {
template <class T>
TipoTransicion tipo() {
  // The factory captures nothing: T is fixed when the template is instantiated, and the new object
  // is handed out through a base pointer.
  return {T::kTipoID, T::kNombreTipo, &T::ajustesPorDefectoTipo, &T::propiedadesTipo,
          [] { return std::shared_ptr<TransicionRender>(TransicionRender::crear<T>()); }};
}
}  // namespace

const std::vector<TipoTransicion>& tipos() {
  static const std::vector<TipoTransicion> lista{tipo<TransicionCorte>(), tipo<TransicionDesvanecer>(),
                                                 tipo<TransicionDeslizar>(), tipo<TransicionDesplazar>(),
                                                 tipo<TransicionDesvanecerAColor>(), tipo<TransicionBarridoLuma>(),
                                                 tipo<TransicionStinger>()};
  return lista;
}

std::shared_ptr<TransicionRender> crear(std::string_view id) {
  for (const auto& t : tipos()) {
    // The comparison is exact, so "Fade_transition" and an empty id run through the list and end
    // at null.
    if (t.tipoID == id) return t.crear();
  }
  return nullptr;
}

}  // namespace travia::CatalogoTransiciones
