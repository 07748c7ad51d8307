/*
 * Copies the sound server's sinks into value records and implements the silent output, whose
 * running flag and stored device name can be set and read back while pushed samples are dropped.
 */
#include "audio/SalidaMonitoreoAudio.h"

#include "platform/sound/ModeloDispositivosSonido.h"

namespace travia {

SalidaMonitoreoAudio::~SalidaMonitoreoAudio() = default;

std::vector<DispositivoSalidaAudioComposicion> SalidaMonitoreoAudio::dispositivos() {
  std::vector<DispositivoSalidaAudioComposicion> lista;
  for (auto& s : plataforma::ModeloDispositivosSonido::compartido()->sumideros())
    lista.push_back({s.indice, std::move(s.nombre), std::move(s.descripcion)});
  return lista;
}

std::expected<void, ErrorMonitoreo> SalidaMonitoreoNula::iniciar() {
  // The release here and in detener pairs with the acquire in activo; repeating the call just
  // stores the same value.
  activo_.store(true, std::memory_order_release);
  return {};
}

void SalidaMonitoreoNula::detener() { activo_.store(false, std::memory_order_release); }

bool SalidaMonitoreoNula::activo() const { return activo_.load(std::memory_order_acquire); }

void SalidaMonitoreoNula::empujar(const float*, const float*, std::int64_t) {}

std::optional<std::string> SalidaMonitoreoNula::uidDispositivo() const { return uid_; }

void SalidaMonitoreoNula::establecerUidDispositivo(std::optional<std::string> uid) { uid_ = std::move(uid); }

}  // namespace travia
