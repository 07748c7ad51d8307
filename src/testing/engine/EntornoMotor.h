#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MotorTravia.h"
#include "testing/ColaPrincipalVirtual.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia::pruebas {

// One live source the test factory built, with what it was asked for.
struct FuenteCreada {
  std::string tipo;
  DiccionarioAjustes ajustes;
  std::shared_ptr<FuenteRegistroPrueba> fuente;
};

// An engine on a data folder of its own and a main queue on the test's clock.
// The factory knows "color_prueba" (picture only), "tono_prueba" (picture and
// sound) and the two global capture types (sound); any other id builds nothing.
// Canvases are small and slow, so many engines can run side by side.
// Thread: the test's thread, which plays the main queue.
class EntornoMotor {
 public:
  EntornoMotor();
  ~EntornoMotor();
  EntornoMotor(const EntornoMotor&) = delete;
  EntornoMotor& operator=(const EntornoMotor&) = delete;

  // The profile a test starts from: both canvases small, no global audio.
  static Perfil perfilPequeno();
  // A colour source, a tone and one scene per canvas showing them.
  static Coleccion coleccionBasica();

  // Written before the engine starts (the profile defaults to perfilPequeno).
  void escribirPerfil(const Perfil& perfil) const;
  void escribirColeccion(const Coleccion& coleccion) const;

  std::shared_ptr<MotorTravia> arrancar(DependenciasMotor dependencias = {});
  FabricaFuentes fabrica();
  std::vector<FuenteCreada> creadas() const;
  std::shared_ptr<FuenteRegistroPrueba> creadaDe(const std::string& tipo) const;  // the last one
  // Runs in the factory before each source is built.
  std::function<void(const std::string& tipo)> alCrear;

  std::filesystem::path carpeta() const { return carpeta_.ruta(); }
  std::filesystem::path archivoPerfil() const { return carpeta() / "perfil.json"; }
  std::filesystem::path archivoColeccion() const { return carpeta() / "escenas.json"; }

  CarpetaTemporal carpeta_{"travia-motor"};
  EntornoPrueba entorno_;
  std::shared_ptr<ColaPrincipalVirtual> cola;
  std::shared_ptr<MotorTravia> motor;

 private:
  mutable std::mutex cerrojo_;
  std::vector<FuenteCreada> creadas_;
};

}  // namespace travia::pruebas
