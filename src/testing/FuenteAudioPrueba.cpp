/*
 * Keeps the callback and the settings behind one mutex and passes each pushed block to the
 * callback installed at that moment. The callback runs on the thread that calls emitir, and there
 * is never a picture.
 */
#include "testing/FuenteAudioPrueba.h"

namespace travia::prueba {

FuenteAudioPrueba::FuenteAudioPrueba(DiccionarioAjustes ajustes) : ajustes_(std::move(ajustes)) {}

std::optional<plataforma::Imagen> FuenteAudioPrueba::imagenActual() { return std::nullopt; }

ManejadorAudioFuente FuenteAudioPrueba::alAudio() const {
  std::lock_guard guardia(mutex_);
  return alAudio_;
}

void FuenteAudioPrueba::establecerAlAudio(ManejadorAudioFuente manejador) {
  std::lock_guard guardia(mutex_);
  alAudio_ = std::move(manejador);
}

DiccionarioAjustes FuenteAudioPrueba::ajustes() const {
  std::lock_guard guardia(mutex_);
  return ajustes_;
}

void FuenteAudioPrueba::establecerAjustes(DiccionarioAjustes ajustes) {
  std::lock_guard guardia(mutex_);
  ajustes_ = std::move(ajustes);
}

bool FuenteAudioPrueba::emitir(const BloqueAudio& bloque) const {
  // Copied out so the callback runs without our lock, as a real source does.
  const ManejadorAudioFuente manejador = alAudio();
  // An emitir that has already taken its copy still calls the old callback after establecerAlAudio
  // replaces it.
  if (!manejador) return false;
  manejador(bloque);
  return true;
}

}  // namespace travia::prueba
