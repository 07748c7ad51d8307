#include "engine/MotorTravia.h"
#include "engine/reconcile/Reconciliacion.h"

namespace travia {

void MotorTravia::sincronizar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  reconciliar(coleccion_, perfil_, *compositor_, *mezclador_, dependencias_.fabrica, vivos_);
  incrementarVersion(Aspectos::coleccion);
  // A view may unregister itself while redrawing.
  const auto vistas = vistas_;
  for (const auto& debil : vistas) {
    if (auto vista = debil.lock()) vista->dibujarSeleccion();
  }
  actualizarAudioActivo();
}

}  // namespace travia
