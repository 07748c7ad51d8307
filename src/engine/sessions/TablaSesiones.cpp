/*
 * Keeps a map from key to shared encoding session, with one mutex held by each method that touches
 * the map. Callers build the key with `clave` and receive shared pointers, so a session handed out
 * outlives its removal here.
 */
#include "engine/sessions/TablaSesiones.h"

#include "foundation/Enumeracion.h"

namespace travia {

std::string TablaSesiones::clave(bool transmision, Orientacion lienzo) {
  return std::string(transmision ? "transmision-" : "grabacion-") + std::string(textoDe(lienzo));
}

void TablaSesiones::poner(const std::string& clave, std::shared_ptr<SesionCodificacion> sesion) {
  std::lock_guard guardia(cerrojo_);
  sesiones_[clave] = std::move(sesion);
}

std::shared_ptr<SesionCodificacion> TablaSesiones::quitar(const std::string& clave) {
  std::shared_ptr<SesionCodificacion> quitada;
  std::lock_guard guardia(cerrojo_);
  if (auto it = sesiones_.find(clave); it != sesiones_.end()) {
    // Moved out before the erase, so erasing never destroys the session under the lock.
    quitada = std::move(it->second);
    sesiones_.erase(it);
  }
  return quitada;
}

std::shared_ptr<SesionCodificacion> TablaSesiones::sesion(const std::string& clave) const {
  std::lock_guard guardia(cerrojo_);
  auto it = sesiones_.find(clave);
  return it == sesiones_.end() ? nullptr : it->second;
}

std::size_t TablaSesiones::cantidad() const {
  std::lock_guard guardia(cerrojo_);
  return sesiones_.size();
}

void TablaSesiones::copiarEn(Lista& destino) const {
  // Cleared before locking, so sessions last held by `destino` are destroyed outside the lock.
  destino.clear();
  std::lock_guard guardia(cerrojo_);
  for (const auto& [clave, sesion] : sesiones_) destino.push_back(sesion);
}

}  // namespace travia
