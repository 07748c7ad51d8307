/*
 * Runs an engine inside an EntornoMotor and gives editing tests short ways to look at it by scene
 * name, id or canvas. arrancar must come before the lookups, which all read through motor_; it may
 * be called again to restart with other data.
 */
#include "testing/engine/MotorEdicion.h"

#include <algorithm>

#include "foundation/Enumeracion.h"

namespace travia::pruebas {

Perfil MotorEdicion::perfilEspanol() {
  Perfil p = EntornoMotor::perfilPequeno();
  p.general.idioma = IdiomaApp::espanol;
  return p;
}

Coleccion MotorEdicion::conEscenas(const std::vector<EscenaNueva>& escenas) {
  Coleccion c;
  for (const auto& e : escenas) {
    DefinicionEscena d{.nombre = e.nombre, .lienzo = e.lienzo};
    // try_emplace keeps the first scene of each canvas as the current one: with A and B both
    // horizontal, A stays.
    c.escenaActual.try_emplace(std::string(textoDe(e.lienzo)), d.id);
    c.escenas.push_back(std::move(d));
  }
  return c;
}

void MotorEdicion::arrancar(const Coleccion& coleccion, const Perfil& perfil) {
  if (motor_) {
    motor_->detenerTodo();
    motor_.reset();
    // The environment holds a second reference, so both are dropped before the pending work runs.
    // Only then are the files written, with the old engine already stopped.
    e_.motor.reset();
    e_.cola->ejecutarPendientes();
  }
  e_.escribirPerfil(perfil);
  e_.escribirColeccion(coleccion);
  motor_ = e_.arrancar();
}

Uuid MotorEdicion::idEscena(const std::string& nombre) const {
  const auto& escenas = motor_->coleccion().escenas;
  auto it = std::find_if(escenas.begin(), escenas.end(), [&](const auto& e) { return e.nombre == nombre; });
  if (it == escenas.end()) {
    // The test is marked as failed but goes on, with a default id in place of the missing one.
    ADD_FAILURE() << "no scene named " << nombre;
    return {};
  }
  return it->id;
}

std::vector<std::string> MotorEdicion::nombresEscenas(Orientacion o) const {
  std::vector<std::string> nombres;
  for (const auto& e : motor_->escenas(o)) nombres.push_back(e.nombre);
  return nombres;
}

std::shared_ptr<EscenaRender> MotorEdicion::viva(const Uuid& escena) const {
  auto it = motor_->vivos().escenas.find(escena);
  return it == motor_->vivos().escenas.end() ? nullptr : it->second;
}

const std::shared_ptr<LienzoRender>& MotorEdicion::lienzo(Orientacion o) const {
  return motor_->compositor().lienzo(o);
}

std::optional<Uuid> MotorEdicion::entradaPrograma(Orientacion o) const {
  const auto& m = motor_->coleccion().escenaActual;
  auto it = m.find(std::string(textoDe(o)));
  // A canvas with no entry gives nullopt, so a test can tell it from one whose entry holds an id.
  return it == m.end() ? std::nullopt : std::optional<Uuid>(it->second);
}

std::optional<Uuid> MotorEdicion::entradaVistaPrevia(Orientacion o) const {
  const auto& m = motor_->coleccion().escenaVistaPrevia;
  auto it = m.find(std::string(textoDe(o)));
  return it == m.end() ? std::nullopt : std::optional<Uuid>(it->second);
}

}  // namespace travia::pruebas
