/*
 * Gathers what each filter class declares statically into one list, and makes filters by looking
 * an id up in it. The list is built on the first call and then stays the same, so references to it
 * and its entries remain usable.
 */
#include "compositor/filters/CatalogoFiltrosVideo.h"

#include "compositor/filters/FiltroAplicarLUT.h"
#include "compositor/filters/FiltroCorreccionColor.h"
#include "compositor/filters/FiltroMascaraImagen.h"
#include "compositor/filters/FiltroRetrasoVideo.h"
#include "compositor/filters/FiltrosClave.h"
#include "compositor/filters/FiltrosGeometria.h"
#include "compositor/filters/FiltrosNitidezDesenfoque.h"

namespace travia::CatalogoFiltrosVideo {

namespace {

// F must offer the two constants and the two static functions named here. Defaults and properties
// are stored as functions, so they are worked out at each call, not when the list is built.
template <class F>
TipoFiltroVideo tipo() {
  return {F::kTipoID, F::kNombreTipo, &F::ajustesPorDefectoTipo, &F::propiedadesTipo,
          [] { return std::shared_ptr<FiltroVideoComposicion>(ConAjustesComposicion::crear<F>()); }};
}

}  // namespace

const std::vector<TipoFiltroVideo>& tipos() {
  // The order here is the menu order.
  static const std::vector<TipoFiltroVideo> lista{
      tipo<FiltroClaveCromatica>(),   tipo<FiltroClaveColor>(),      tipo<FiltroClaveLuma>(),
      tipo<FiltroCorreccionColor>(),  tipo<FiltroRecortarRellenar>(), tipo<FiltroMascaraImagen>(),
      tipo<FiltroAplicarLUT>(),       tipo<FiltroNitidez>(),          tipo<FiltroDesplazamientoVideo>(),
      tipo<FiltroEscaladoAspecto>(),  tipo<FiltroRetrasoVideo>(),     tipo<FiltroDesenfoqueVideo>()};
  return lista;
}

std::shared_ptr<FiltroVideoComposicion> crear(std::string_view tipo) {
  for (const auto& t : tipos()) {
    if (t.tipoID == tipo) return t.crear();
  }
  return nullptr;
}

}  // namespace travia::CatalogoFiltrosVideo
