/*
 * Gives a test a fresh folder under /tmp and a temporary environment variable, each undone by its
 * destructor.
 */
#include "testing/CarpetaTemporal.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace travia::pruebas {

CarpetaTemporal::CarpetaTemporal() {
  char plantilla[] = "/tmp/travia-prueba-XXXXXX";
  // mkdtemp overwrites the X's in place, so the template has to be a writable array.
  if (mkdtemp(plantilla) == nullptr) throw std::runtime_error("no se pudo crear una carpeta temporal");
  ruta_ = plantilla;
}

CarpetaTemporal::~CarpetaTemporal() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(ruta_, ec);
}

VariableEntornoTemporal::VariableEntornoTemporal(std::string nombre, const std::string& valor)
    : nombre_(std::move(nombre)) {
  if (const char* v = std::getenv(nombre_.c_str())) anterior_ = v;
  setenv(nombre_.c_str(), valor.c_str(), 1);
}

VariableEntornoTemporal::~VariableEntornoTemporal() {
  if (anterior_)
    setenv(nombre_.c_str(), anterior_->c_str(), 1);
  else
    unsetenv(nombre_.c_str());
}

}  // namespace travia::pruebas
