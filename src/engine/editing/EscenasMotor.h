#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AvisoMotor.h"
#include "foundation/Orientacion.h"
#include "foundation/Uuid.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class AudioGlobal;
class Compositor;
class DocumentosMotor;
class SeleccionMotor;
class TransicionRender;
struct ObjetosVivos;

// Scenes, transitions and studio mode: program and preview, and adding,
// duplicating, removing, renaming and ordering scenes. Scene choices and the
// edited scene follow the profile's studio flag; only alternarModoEstudio
// changes it, together with each canvas's own flag. Ids that name nothing
// are ignored.
// Thread: main queue (checked in debug builds).
class EscenasMotor {
 public:
  struct Contexto {
    DocumentosMotor& documentos;
    Compositor& compositor;
    const ObjetosVivos& vivos;
    SeleccionMotor& seleccion;
    AudioGlobal& audio;
    // Shows a warning written in the language in force (and again when it
    // changes) now.
    std::function<void(AvisoMotor::Redaccion)> avisar;
    // Brings the live objects in step with the documents.
    std::function<void()> sincronizar;
    // Disconnects and reconnects every canvas view.
    std::function<void()> reconectarVistas;
    // The owner's life: a step scheduled for later runs only while it lasts.
    std::weak_ptr<void> vida;
  };

  explicit EscenasMotor(Contexto contexto);

  std::vector<DefinicionEscena> escenas(Orientacion o) const;
  // The collection's program entry (even if it names no scene any more),
  // else the canvas's first scene.
  std::optional<Uuid> escenaActual(Orientacion o) const;
  // The scene the element list, adding sources and clicks work on: the
  // preview in studio mode, else the program.
  std::optional<Uuid> escenaEditada(Orientacion o) const;
  // A new transition of the profile's type (a fade for a type the catalogue
  // lacks) and the profile's length in seconds.
  std::shared_ptr<TransicionRender> transicionActual() const;
  double duracionTransicion() const;
  // A scene of that canvas to program through the transition, or to preview
  // in studio mode; clears the canvas's selection.
  void elegirEscena(const Uuid& escena, Orientacion en);
  // In studio mode, passes the canvas's preview to program.
  void transicionar(Orientacion o);
  void alternarModoEstudio();
  // The saved profile may say studio mode; the canvases then start in it.
  void aplicarModoEstudioGuardado();
  // Named "Escena", "Escena 2"… unique across both canvases; the new scene
  // is chosen at once.
  Uuid agregarEscena(Orientacion o, std::optional<std::string> nombre);
  // Appends "<name> (copia)" with copies of the elements under new ids; not chosen.
  void duplicarEscena(const Uuid& escena);
  // Refuses the last scene of a canvas with a warning.
  void quitarEscena(const Uuid& escena);
  // Any non-empty name, untrimmed and not made unique.
  void renombrarEscena(const Uuid& escena, const std::string& nombre);
  // Swaps with the scene `paso` places away in its canvas's list, if inside it.
  void moverEscena(const Uuid& escena, int paso);

 private:
  const Perfil& perfil() const;
  const Coleccion& coleccion() const;

  Contexto c_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
