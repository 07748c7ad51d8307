/*
 * Sets up an engine with its own data folder, a virtual main queue and a factory of recording
 * sources. A test may write a profile and a collection first; arrancar then creates the engine and
 * runs the queued work. Every source the factory builds is also kept in a list under a mutex, so
 * tests can inspect what the engine asked for.
 */
#include "testing/engine/EntornoMotor.h"

#include "foundation/Enumeracion.h"

namespace travia::pruebas {

EntornoMotor::EntornoMotor()
    : entorno_(entornoConDatos(carpeta_.ruta())), cola(ColaPrincipalVirtual::instalar()) {
  if (!std::filesystem::exists(archivoPerfil())) escribirPerfil(perfilPequeno());
}

EntornoMotor::~EntornoMotor() {
  // The engine is stopped and released while the queue is still installed, so work it posts on the
  // way out can run before the queue is withdrawn.
  if (motor) {
    motor->detenerTodo();
    motor.reset();
  }
  cola->ejecutarPendientes();
  cola->retirar();
}

Perfil EntornoMotor::perfilPequeno() {
  Perfil p;
  p.video.horizontal = {64, 36, 5};
  p.video.vertical = {36, 64, 5};
  p.audio.escritorio = "";
  p.audio.microfono = "";
  return p;
}

Coleccion EntornoMotor::coleccionBasica() {
  Coleccion c;
  c.nombre = "Prueba";
  DefinicionFuente color{.tipo = "color_prueba", .nombre = "Color"};
  DefinicionFuente tono{.tipo = "tono_prueba", .nombre = "Tono"};
  DefinicionEscena h{.nombre = "Escena", .lienzo = Orientacion::horizontal};
  h.elementos.push_back({.fuente = color.id});
  h.elementos.push_back({.fuente = tono.id});
  DefinicionEscena v{.nombre = "Escena vertical", .lienzo = Orientacion::vertical};
  v.elementos.push_back({.fuente = color.id});
  // Scenes and sources refer to each other by id, so the copies stored below still match these
  // entries.
  c.escenaActual[std::string(textoDe(Orientacion::horizontal))] = h.id;
  c.escenaActual[std::string(textoDe(Orientacion::vertical))] = v.id;
  c.fuentes = {color, tono};
  c.escenas = {h, v};
  return c;
}

void EntornoMotor::escribirPerfil(const Perfil& perfil) const { perfil.guardar(); }
void EntornoMotor::escribirColeccion(const Coleccion& coleccion) const { coleccion.guardar(); }

FabricaFuentes EntornoMotor::fabrica() {
  return [this](std::string_view tipo, const DiccionarioAjustes& ajustes) -> std::shared_ptr<FuenteMedios> {
    const std::string t(tipo);
    // The hook also runs for types the factory then rejects, and outside the lock, so it may call
    // creadas or creadaDe.
    if (alCrear) alCrear(t);
    bool conAudio = false;
    if (t == "tono_prueba" || t == "captura_salida_audio" || t == "captura_entrada_audio") {
      conAudio = true;
    } else if (t != "color_prueba") {
      return nullptr;
    }
    auto fuente = std::make_shared<FuenteRegistroPrueba>(Tamano{32, 18}, conAudio);
    fuente->establecerAjustes(ajustes);
    std::lock_guard guardia(cerrojo_);
    creadas_.push_back({t, ajustes, fuente});
    return fuente;
  };
}

std::shared_ptr<MotorTravia> EntornoMotor::arrancar(DependenciasMotor dependencias) {
  // A factory supplied by the test is kept; the default one captures this environment, which must
  // therefore outlive its use.
  if (!dependencias.fabrica) dependencias.fabrica = fabrica();
  motor = MotorTravia::crear(std::move(dependencias));
  cola->ejecutarPendientes();
  return motor;
}

std::vector<FuenteCreada> EntornoMotor::creadas() const {
  std::lock_guard guardia(cerrojo_);
  return creadas_;
}

std::shared_ptr<FuenteRegistroPrueba> EntornoMotor::creadaDe(const std::string& tipo) const {
  std::lock_guard guardia(cerrojo_);
  // Searched from the newest, so a source built again for the same type hides the earlier one.
  for (auto it = creadas_.rbegin(); it != creadas_.rend(); ++it) {
    if (it->tipo == tipo) return it->fuente;
  }
  return nullptr;
}

}  // namespace travia::pruebas
