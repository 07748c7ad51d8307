#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Orientacion.h"
#include "foundation/Uuid.h"
#include "foundation/documents/Coleccion.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class Compositor;
class DocumentosMotor;
class ElementoEscena;
class EscenasMotor;
class SeleccionMotor;
struct ObjetosVivos;

// Elements and sources: placing sources in the edited scene, removing,
// ordering and changing elements, and the transform of a live item written
// back into the document. An element names a source of the collection or a
// scene shown nested; element ids are unique across scenes.
// Thread: main queue (checked in debug builds).
class ElementosMotor {
 public:
  struct Contexto {
    DocumentosMotor& documentos;
    Compositor& compositor;
    const ObjetosVivos& vivos;
    const EscenasMotor& escenas;
    SeleccionMotor& seleccion;
    // Brings the live objects in step with the documents.
    std::function<void()> sincronizar;
    // The owner's life: a step scheduled for later runs only while it lasts.
    std::weak_ptr<void> vida;
  };

  explicit ElementosMotor(Contexto contexto);

  // The edited scene's elements, topmost first.
  std::vector<DefinicionElemento> elementos(Orientacion o) const;
  std::optional<DefinicionElemento> definicionElemento(const Uuid& elemento) const;
  // Places a new source of the type (or the existing source or scene) on top
  // of the canvas's edited scene, selects it and fits it into the canvas
  // once its source shows it is larger. Returns the source id; none when
  // the canvas has no edited scene or the scene would end up inside itself.
  // `ajustes` go over the type's defaults of a new source before it is first
  // built, so it starts with them (a file it shows, say); an existing source
  // keeps its own.
  std::optional<Uuid> agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                    std::optional<Uuid> existente, Orientacion en,
                                    const DiccionarioAjustes& ajustes = {});
  // Whether a scene may be shown nested in the canvas's edited scene: never
  // the scene itself nor one that already holds it at any depth.
  bool admiteEscenaAnidada(const Uuid& escena, Orientacion en) const;
  // Removes the element everywhere, then every source no element names.
  void quitarElemento(const Uuid& elemento);
  void actualizarElemento(const Uuid& elemento, const std::function<void(DefinicionElemento&)>& cambio);
  void actualizarFuente(const Uuid& fuente, const std::function<void(DefinicionFuente&)>& cambio);
  // Positive steps move towards the top; a step out of the list does nothing.
  void moverElemento(const Uuid& elemento, int paso);
  // To the top (true) or the bottom of its scene, keeping its live item.
  void alExtremo(const Uuid& elemento, bool arriba);
  // Changes the live item under the compositor's lock, then writes its
  // transform into the document.
  void transformar(const Uuid& elemento, const std::function<void(ElementoEscena&)>& cambio);
  // Writes the live item's transform (position, scale, rotation, alignment,
  // box) into the element's definition.
  void guardarTransformacion(const Uuid& elemento, const ElementoEscena& item);

 private:
  const Coleccion& coleccion() const;
  void ajustarSiNoCabe(const Uuid& elemento, Orientacion o, int intentos);

  Contexto c_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
