#include "engine/SistemaMotor.h"

#include "sources/CatalogoFuentes.h"

namespace travia {

DependenciasMotor dependenciasDelSistema() {
  DependenciasMotor d;
  d.fabrica = [](std::string_view tipo, const DiccionarioAjustes& ajustes) {
    return CatalogoFuentes::crearFuente(tipo, ajustes);
  };
  return d;
}

}  // namespace travia
