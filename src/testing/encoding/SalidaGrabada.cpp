/*
 * Stores each call as an event in one list, so the order between start, packets and end is kept.
 * Producers append through anotar, which wakes esperar; the readers return copies, so a test can
 * examine them while recording goes on.
 */
#include "testing/encoding/SalidaGrabada.h"

namespace travia::pruebas {

void SalidaGrabada::anotar(Evento evento) {
  {
    std::lock_guard lock(cerrojo_);
    eventos_.push_back(std::move(evento));
  }
  cambio_.notify_all();
}

void SalidaGrabada::empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) {
  anotar(Empezar{video, audio});
}

void SalidaGrabada::enviar(const Paquete& paquete) { anotar(paquete); }

void SalidaGrabada::terminar() { anotar(Terminar{}); }

std::vector<SalidaGrabada::Evento> SalidaGrabada::eventos() const {
  std::lock_guard lock(cerrojo_);
  return eventos_;
}

std::vector<Paquete> SalidaGrabada::paquetes(Paquete::Tipo tipo) const {
  std::vector<Paquete> salida;
  std::lock_guard lock(cerrojo_);
  for (const auto& e : eventos_) {
    if (const auto* p = std::get_if<Paquete>(&e); p && p->tipo == tipo) salida.push_back(*p);
  }
  return salida;
}

bool SalidaGrabada::esperar(const std::function<bool(const std::vector<Evento>&)>& condicion,
                            std::chrono::milliseconds limite) const {
  std::unique_lock lock(cerrojo_);
  // The condition runs with the mutex held, so it must use the list it receives: calling eventos
  // or paquetes inside it would deadlock.
  return cambio_.wait_for(lock, limite, [&] { return condicion(eventos_); });
}

}  // namespace travia::pruebas
