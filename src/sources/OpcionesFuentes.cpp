/*
 * Answers the editor's option lists and its action buttons. A request for a list goes onto the
 * background queue of its origin, where the settings become a query and the registered producer is
 * asked; the result then hops to the main queue and is delivered only if the editor's token is
 * still alive. On the way, the origin decides whether a warning is kept, replaced or dropped.
 * Button keys are matched separately and reach a source through the interfaces it implements.
 */
#include <array>
#include <memory>
#include <utility>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/ColaSerie.h"
#include "sources/AccionesFuente.h"
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"

namespace travia::CatalogoFuentes {

namespace {

using O = OrigenOpcionesCaptura;

// One queue per origin: a slow window list never holds up the font list,
// and two answers of one origin arrive in the order they were asked for.
const plataforma::ColaSerie& colaDe(O origen) {
  // Built once, on the first call; C++ makes that initialisation thread-safe, and the array is
  // only read afterwards, so no lock is needed.
  static const auto colas = [] {
    std::array<std::unique_ptr<plataforma::ColaSerie>, todosLosCasos<O>().size()> c;
    for (const O o : todosLosCasos<O>()) {
      // The enumerator's number is the index, so the values must run from 0 without gaps and each
      // must be listed in its table, or the lookup below would meet a null queue or leave the
      // array.
      c[static_cast<std::size_t>(o)] =
          std::make_unique<plataforma::ColaSerie>("quelmara.captura.opciones." + std::string(textoDe(o)));
    }
    return c;
  }();
  return *colas[static_cast<std::size_t>(origen)];
}

}  // namespace

// Runs on the calling thread and waits for the producer. A missing setting, or one of another
// kind, reads as the default given here.
ResultadoOpcionesCaptura opcionesAhora(O origen, const DiccionarioAjustes& ajustes) {
  const ConsultaListaCaptura consulta{
      .mostrarVacias = boolCaptura(ajustes, "mostrar_nombres_vacios", false),
      .mostrarOcultas = boolCaptura(ajustes, "mostrar_ocultas", false),
      .dispositivo = textoCaptura(ajustes, "dispositivo", ""),
      .resolucion = textoCaptura(ajustes, "resolucion", ""),
      .fuente = textoCaptura(ajustes, "fuente", ""),
  };
  ResultadoOpcionesCaptura resultado = ListasCaptura::producir(origen, consulta);
  // Only the window list keeps its producer's warning; for cameras and microphones the warning
  // comes from the permission check instead.
  switch (origen) {
    case O::ventanas: return resultado;
    case O::camaras: return ListasCaptura::conPermiso(PermisoCaptura::camara, std::move(resultado.opciones));
    case O::microfonos: return ListasCaptura::conPermiso(PermisoCaptura::microfono, std::move(resultado.opciones));
    case O::pantallas:
    case O::aplicaciones:
    case O::preajustesCamara:
    case O::resolucionesCamara:
    case O::fpsCamara:
    case O::fuentesTipograficas: break;
  }
  // Rebuilt from the options alone, so a warning set by any of the remaining producers is dropped.
  return ResultadoOpcionesCaptura{.opciones = std::move(resultado.opciones)};
}

void opciones(O origen, DiccionarioAjustes ajustes, std::weak_ptr<const void> vigencia, EntregaOpciones entregar) {
  colaDe(origen).async(
      [origen, ajustes = std::move(ajustes), vigencia = std::move(vigencia), entregar = std::move(entregar)]() mutable {
        ResultadoOpcionesCaptura resultado = opcionesAhora(origen, ajustes);
        plataforma::ColaPrincipal::async([resultado = std::move(resultado), vigencia = std::move(vigencia),
                                          entregar = std::move(entregar)]() mutable {
          // Checked on the main queue, where the editor closes: no answer lands
          // in an editor that closed after the list was asked for.
          const auto editor = vigencia.lock();
          // The locked pointer also keeps the token alive until the delivery returns.
          if (!editor) return;
          entregar(std::move(resultado));
        });
      });
}

void ejecutarAccion(std::string_view clave, FuenteMedios& fuente) {
  if (clave == "reiniciar_captura") {
    // The pointer form of the cast gives null for a source without the interface, so the key then
    // does nothing.
    if (auto* f = dynamic_cast<FuenteReiniciable*>(&fuente)) f->reiniciarCaptura();
  } else if (clave == "actualizar_cache") {
    if (auto* f = dynamic_cast<FuenteRecargable*>(&fuente)) f->recargar(true);
  }
}

}  // namespace travia::CatalogoFuentes
