#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace travia::plataforma {

namespace detalle {
class BucleSonido;
}

// One read of a capture stream: interleaved native-endian 32-bit float frames
// at the device's own rate and channel count. `datos` is only valid during
// the call and may be unaligned.
struct LecturaSonido {
  const void* datos = nullptr;
  std::size_t bytes = 0;
  std::int64_t marcos = 0;
  int canales = 0;
  std::uint32_t frecuencia = 0;
  std::uint64_t hostNs = 0;  // CLOCK_MONOTONIC time of the first frame: arrival less the stream's latency
};

enum class ErrorCapturaSonido {
  sinServidor,      // no sound server answered
  sinDispositivo,   // the named input does not exist
  fallo,            // the server refused or dropped the stream
};

// A recording stream of one input on a connection and thread of its own, so a
// failing device disturbs nothing else. Reads arrive on that thread, in
// order, about every 10 ms.
// Thread: abrir and detener from any thread but the stream's own (never from
// inside alLeer); after detener returns no alLeer runs.
class FlujoCapturaSonido {
 public:
  using AlLeer = std::function<void(const LecturaSonido&)>;

  struct Opciones {
    std::string etiqueta = "quelmara.captura.sonido";  // names the stream's thread
    std::optional<std::string> dispositivo;            // input name; none follows the server's default input
    std::optional<std::string> servidor;               // none: the environment's server
  };

  // Connects and waits (at most a few seconds) until the stream records or fails.
  static std::expected<std::unique_ptr<FlujoCapturaSonido>, ErrorCapturaSonido> abrir(Opciones opciones, AlLeer alLeer);
  ~FlujoCapturaSonido();  // detener()
  FlujoCapturaSonido(const FlujoCapturaSonido&) = delete;
  FlujoCapturaSonido& operator=(const FlujoCapturaSonido&) = delete;

  void detener();

  // The input actually opened, as the server describes it.
  const std::string& nombreDispositivo() const noexcept { return nombre_; }
  const std::string& descripcionDispositivo() const noexcept { return descripcion_; }
  int canales() const noexcept { return canales_; }
  std::uint32_t frecuencia() const noexcept { return frecuencia_; }

  struct Estado;

 private:
  FlujoCapturaSonido() = default;

  std::unique_ptr<Estado> estado_;
  std::string nombre_;
  std::string descripcion_;
  int canales_ = 0;
  std::uint32_t frecuencia_ = 0;
};

}  // namespace travia::plataforma
