#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace travia::plataforma {

class ModeloDispositivosSonido;

enum class ErrorReproduccionSonido {
  sinServidor = 1,   // no sound server answered
  crearFlujo = 2,    // the stream could not be made
  conectarFlujo = 3, // connecting or starting it failed
};

// A playback stream of 48 kHz stereo float on the device model's connection,
// with a small buffer (about 20 ms) and no prebuffering, so it plays at once
// whatever is handed to it. The server asks for more through `rellenar`,
// which must fill all `marcos` interleaved frames (zeros where it has none)
// without blocking or allocating.
// Thread: abrir and the destructor from any thread but the sound thread;
// rellenar runs on the sound thread.
class FlujoReproduccionSonido {
 public:
  using Rellenar = std::function<void(float* intercalado, std::int64_t marcos)>;

  static constexpr std::uint32_t frecuencia = 48000;
  static constexpr int canales = 2;

  // `sumidero` names the output; none, or a name the server does not list,
  // plays on the default output.
  static std::expected<std::unique_ptr<FlujoReproduccionSonido>, ErrorReproduccionSonido> abrir(
      std::shared_ptr<ModeloDispositivosSonido> modelo, const std::optional<std::string>& sumidero, Rellenar rellenar);
  ~FlujoReproduccionSonido();
  FlujoReproduccionSonido(const FlujoReproduccionSonido&) = delete;
  FlujoReproduccionSonido& operator=(const FlujoReproduccionSonido&) = delete;

  // The output the server actually plays it on.
  std::string sumidero() const;

  struct Estado;

 private:
  explicit FlujoReproduccionSonido(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::plataforma
