#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sound/FlujoCapturaSonido.h"

namespace travia::plataforma {

// Records what one playback stream of some application (a sink input) plays,
// and only that: the output's monitor, narrowed to the one stream. Reads are
// 48 kHz stereo float whatever the stream plays (the server converts), on a
// connection and thread of its own, about every 10 ms. The stream ends by
// itself when the application's stream goes away.
// Thread: abrir and detener from any thread but the stream's own; after
// detener returns no alLeer runs.
class FlujoMonitorEntrada {
 public:
  using AlLeer = FlujoCapturaSonido::AlLeer;

  struct Opciones {
    std::string etiqueta = "quelmara.captura.entrada";
    std::uint32_t entrada = 0;            // the sink input's index
    std::string monitor;                  // the monitor source of the output it plays on
    std::optional<std::string> servidor;  // none: the environment's server
  };

  static std::expected<std::unique_ptr<FlujoMonitorEntrada>, ErrorCapturaSonido> abrir(Opciones opciones,
                                                                                       AlLeer alLeer);
  ~FlujoMonitorEntrada();
  FlujoMonitorEntrada(const FlujoMonitorEntrada&) = delete;
  FlujoMonitorEntrada& operator=(const FlujoMonitorEntrada&) = delete;

  void detener();

  struct Estado;

 private:
  FlujoMonitorEntrada() = default;
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::plataforma
