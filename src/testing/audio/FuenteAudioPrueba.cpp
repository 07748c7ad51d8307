#include "testing/audio/FuenteAudioPrueba.h"

namespace travia::pruebas {

FuenteAudioPrueba::FuenteAudioPrueba(DiccionarioAjustes ajustes) : FuentePruebaBase(Tamano{}, true) {
  establecerAjustes(std::move(ajustes));
}

std::optional<plataforma::Imagen> FuenteAudioPrueba::imagenActual() { return std::nullopt; }

bool FuenteAudioPrueba::emitir(const BloqueAudio& bloque) const {
  // Copied out so the callback runs without our lock, as a real source does.
  const ManejadorAudioFuente manejador = alAudio();
  if (!manejador) return false;
  manejador(bloque);
  return true;
}

}  // namespace travia::pruebas
