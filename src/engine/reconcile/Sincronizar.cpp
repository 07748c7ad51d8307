#include <set>
#include <string>
#include <utility>

#include "engine/MotorTravia.h"
#include "engine/reconcile/Reconciliacion.h"
#include "foundation/Idioma.h"

namespace travia {

void MotorTravia::sincronizar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  reconciliar(coleccion_, perfil_, *compositor_, *mezclador_, dependencias_.fabrica, vivos_);
  avisarAnidamientosRechazados();
  incrementarVersion(Aspectos::coleccion);
  // A view may unregister itself while redrawing.
  const auto vistas = vistas_;
  for (const auto& debil : vistas) {
    if (auto vista = debil.lock()) vista->dibujarSeleccion();
  }
  actualizarAudioActivo();
}

// Editing never makes such a nesting, so they come from a file: the document keeps them as the operator
// wrote them, and the warning says which scene does not show which, once per pair. It joins a warning still
// shown (the documents' own, at start) rather than hiding it.
void MotorTravia::avisarAnidamientosRechazados() {
  std::set<std::pair<std::string, std::string>> pares;
  for (const auto& s : coleccion_.escenas) {
    for (const auto& e : s.elementos) {
      if (!vivos_.anidamientosRechazados.contains(e.id) || anidamientosAvisados_.contains(e.id)) continue;
      const auto anidada = coleccion_.escena(e.fuente);
      pares.emplace(s.nombre, anidada ? anidada->nombre : std::string());
    }
  }
  anidamientosAvisados_ = vivos_.anidamientosRechazados;
  if (pares.empty()) return;
  std::string texto;
  for (const auto& [escena, anidada] : pares) {
    if (!texto.empty()) texto += "\n";
    texto += escena == anidada ? T("La escena «{0}» no puede mostrarse dentro de sí misma.", escena)
                               : T("La escena «{0}» no muestra «{1}», que ya la contiene.", escena, anidada);
  }
  avisarYa(std::move(texto), /*sumar=*/true);
}

}  // namespace travia
