#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "output/encoding/SalidaCodificada.h"

namespace travia::pruebas {

// An output that records every call in order, for tests of what producers hand over.
// Thread: any thread.
class SalidaGrabada : public SalidaCodificada {
 public:
  struct Empezar {
    ConfigVideoCodificada video;
    ConfigAudioCodificada audio;
  };
  struct Terminar {};
  using Evento = std::variant<Empezar, Paquete, Terminar>;

  void empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) override;
  void enviar(const Paquete& paquete) override;
  void terminar() override;

  std::vector<Evento> eventos() const;
  std::vector<Paquete> paquetes(Paquete::Tipo tipo) const;
  // Waits up to `limite` until the condition holds over the events so far.
  bool esperar(const std::function<bool(const std::vector<Evento>&)>& condicion,
               std::chrono::milliseconds limite = std::chrono::seconds(10)) const;

 private:
  void anotar(Evento evento);
  mutable std::mutex cerrojo_;
  mutable std::condition_variable cambio_;
  std::vector<Evento> eventos_;
};

}  // namespace travia::pruebas
