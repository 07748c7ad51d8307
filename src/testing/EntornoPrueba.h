#pragma once

#include <filesystem>
#include <initializer_list>

#include "platform/env/Entorno.h"

namespace travia::pruebas {

// Puts a made-up environment in place of the process snapshot for the life
// of the object, then restores the previous one.
class EntornoPrueba {
 public:
  explicit EntornoPrueba(plataforma::Entorno::Mapa variables)
      : anterior_(plataforma::Entorno::reemplazar(std::move(variables))) {}
  EntornoPrueba(std::initializer_list<plataforma::Entorno::Mapa::value_type> variables)
      : EntornoPrueba(plataforma::Entorno::Mapa(variables)) {}
  ~EntornoPrueba() { plataforma::Entorno::reemplazar(std::move(anterior_)); }
  EntornoPrueba(const EntornoPrueba&) = delete;
  EntornoPrueba& operator=(const EntornoPrueba&) = delete;

 private:
  plataforma::Entorno::Mapa anterior_;
};

// The environment in force with the data folder (and HOME) moved to `datos`,
// so a service a test started before keeps its address.
inline plataforma::Entorno::Mapa entornoConDatos(const std::filesystem::path& datos) {
  auto mapa = plataforma::Entorno::instantanea();
  mapa["TRAVIA_DATOS"] = datos.string();
  mapa["HOME"] = datos.string();
  return mapa;
}

}  // namespace travia::pruebas
