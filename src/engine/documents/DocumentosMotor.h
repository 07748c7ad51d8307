#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/AvisoMotor.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

// The engine's two documents, the profile and the scene collection, as the
// running program holds them. A write equal to the stored value does nothing;
// any other is saved (the profile at once, the collection 0.8 s after the
// first change of a burst) and handed to the owner to apply. A write whose
// result holds a number that is not finite is refused whole (false), since no
// document could store it.
// Thread: main queue (checked in debug builds).
class DocumentosMotor {
 public:
  struct Contexto {
    // After a write changed the document; the new value is already in place.
    std::function<void(const Perfil& anterior)> alCambiarPerfil;
    std::function<void(const Coleccion& anterior)> alCambiarColeccion;
    // Shows a warning written in the language in force (and again when it
    // changes); any thread.
    std::function<void(AvisoMotor::Redaccion)> avisar;
    // The owner's life: a save scheduled for later runs only while it lasts,
    // and holds it while it runs.
    std::weak_ptr<void> vida;
  };

  // Loads both documents; unreadable ones give way to defaults, with the
  // documents' own warnings left for the owner to collect.
  explicit DocumentosMotor(Contexto contexto);

  const Perfil& perfil() const;
  bool modificarPerfil(const std::function<void(Perfil&)>& cambio);
  bool establecerPerfil(Perfil nuevo);
  const Coleccion& coleccion() const;
  bool modificarColeccion(const std::function<void(Coleccion&)>& cambio);
  bool establecerColeccion(Coleccion nueva);
  // Saves the collection, then the profile, at once.
  void guardarYa();

  // The element of that id in whichever scene holds it.
  std::optional<DefinicionElemento> elemento(const Uuid& id) const;

 private:
  void guardarPronto();
  void guardarColeccion();
  void guardarPerfil();

  Contexto contexto_;
  Perfil perfil_;
  Coleccion coleccion_;
  bool guardadoPendiente_ = false;
  bool falloGuardarColeccion_ = false;
  bool falloGuardarPerfil_ = false;
  // The unknown transition the profile file holds while the fade stands in
  // for it in memory; saves write it back until the operator picks another.
  std::optional<std::string> transicionEnArchivo_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
