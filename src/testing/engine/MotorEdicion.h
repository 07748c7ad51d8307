#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MotorTravia.h"
#include "testing/engine/EntornoMotor.h"

namespace travia::pruebas {

// The two canvases, short enough for the editing tests' tables of cases.
inline constexpr Orientacion H = Orientacion::horizontal;
inline constexpr Orientacion V = Orientacion::vertical;

// The editing tests' engine: Spanish texts, small canvases, and a collection
// written out of scene names before it starts.
// Thread: the test's thread, which plays the main queue.
class MotorEdicion : public ::testing::Test {
 protected:
  struct EscenaNueva {
    std::string nombre;
    Orientacion lienzo = Orientacion::horizontal;
  };

  // A profile in Spanish (names like "Escena 2" are Spanish texts).
  static Perfil perfilEspanol();
  // The scenes in this order, each with no elements; the first of each
  // canvas is on program.
  static Coleccion conEscenas(const std::vector<EscenaNueva>& escenas);
  // Writes the documents and starts an engine on them, stopping the one
  // that ran before.
  void arrancar(const Coleccion& coleccion, const Perfil& perfil = perfilEspanol());

  Uuid idEscena(const std::string& nombre) const;
  std::vector<std::string> nombresEscenas(Orientacion o) const;
  std::shared_ptr<EscenaRender> viva(const Uuid& escena) const;
  const std::shared_ptr<LienzoRender>& lienzo(Orientacion o) const;
  std::optional<Uuid> entradaPrograma(Orientacion o) const;
  std::optional<Uuid> entradaVistaPrevia(Orientacion o) const;

  EntornoMotor e_;
  std::shared_ptr<MotorTravia> motor_;
};

}  // namespace travia::pruebas
