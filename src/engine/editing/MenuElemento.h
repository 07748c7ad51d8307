#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/editing/EntradaMenu.h"
#include "foundation/Orientacion.h"
#include "foundation/Uuid.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class Compositor;
class DocumentosMotor;
class ElementosMotor;
class SeleccionMotor;

// The context menu of a canvas's selected element, built anew on each
// request. Its actions act on ids and run only while the owner lives, so one
// run after its element or the owner is gone does nothing.
// Thread: main queue (checked in debug builds); the actions run there too.
class MenuElemento {
 public:
  struct Contexto {
    const DocumentosMotor& documentos;
    const Compositor& compositor;
    const SeleccionMotor& seleccion;
    ElementosMotor& elementos;
    // "Agregar fuente…" of an empty selection: the window opens its
    // add-source menu for that canvas.
    std::function<void(Orientacion)> pedirAgregarFuente;
    // Opens the filters or the properties window of a source.
    std::function<void(const Uuid& fuente)> abrirFiltros;
    std::function<void(const Uuid& fuente)> abrirPropiedades;
    // The owner's life.
    std::weak_ptr<void> vida;
  };

  explicit MenuElemento(Contexto contexto);

  std::vector<EntradaMenu> entradas(Orientacion o);

 private:
  // An action on the element that finds it again when it runs.
  std::function<void()> sobreElemento(const Uuid& elemento, std::function<void()> hacer);

  Contexto c_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
