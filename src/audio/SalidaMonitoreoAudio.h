#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace travia {

// Errors of the domain "Monitoreo"; the raw value is the error code.
enum class ErrorMonitoreo {
  sinSalida = 1,        // no output component/server found
  crearInstancia = 2,   // creating the output failed
  iniciarSalida = 3,    // initialising or starting it failed
};

constexpr std::string_view dominioErrorMonitoreo = "Monitoreo";
constexpr int codigoErrorMonitoreo(ErrorMonitoreo e) noexcept { return static_cast<int>(e); }

// An output device the monitoring can play on; identified by `id`.
struct DispositivoSalidaAudioComposicion {
  std::uint32_t id = 0;   // the server's index of the output
  std::string uid;        // its stable name, what the profile stores
  std::string nombre;     // what the operator sees

  friend bool operator==(const DispositivoSalidaAudioComposicion&, const DispositivoSalidaAudioComposicion&) = default;
};

// The local listening output (headphones) the mixer feeds with its monitoring
// bus, one 480-sample quantum at a time.
// Thread: iniciar, detener and the device setter from one thread at a time
// (the mixer serialises them, never under its own lock); empujar on the mixer
// queue; activo from any thread.
class SalidaMonitoreoAudio {
 public:
  virtual ~SalidaMonitoreoAudio();

  // Does nothing when already running.
  virtual std::expected<void, ErrorMonitoreo> iniciar() = 0;
  virtual void detener() = 0;
  virtual bool activo() const = 0;

  // Queues n samples per side; never blocks for longer than a copy.
  virtual void empujar(const float* l, const float* r, std::int64_t n) = 0;

  // None means the system's default output. Only stores: the owner restarts
  // a running output when the device really changed.
  virtual std::optional<std::string> uidDispositivo() const = 0;
  virtual void establecerUidDispositivo(std::optional<std::string> uid) = 0;

  // The sound server's outputs, in its order; empty without a server.
  static std::vector<DispositivoSalidaAudioComposicion> dispositivos();
};

// An output that accepts everything and plays nothing, until a real device
// output takes its place.
class SalidaMonitoreoNula final : public SalidaMonitoreoAudio {
 public:
  std::expected<void, ErrorMonitoreo> iniciar() override;
  void detener() override;
  bool activo() const override;
  void empujar(const float* l, const float* r, std::int64_t n) override;
  std::optional<std::string> uidDispositivo() const override;
  void establecerUidDispositivo(std::optional<std::string> uid) override;

 private:
  std::atomic<bool> activo_{false};
  std::optional<std::string> uid_;  // touched only by the serialised start/stop thread
};

}  // namespace travia
