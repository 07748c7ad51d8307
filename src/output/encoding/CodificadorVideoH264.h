#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/MutexHerencia.h"
#include "output/encoding/AjustesCodificadorVideo.h"
#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/ErrorCodificacion.h"
#include "output/encoding/Paquete.h"
#include "platform/codec/SesionCompresionH264.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

// Turns the canvas's NV12 buffers into H.264 access units: key frames on a
// fixed time grid, frames whose time does not advance dropped, three
// rate-control modes, the avcC record the outputs need, and live bitrate
// changes. Results come through alConfig (a new stream description, before the
// first access unit that uses it) and alPaquete.
// Thread: codificar on the render thread; control operations on their callers'
// threads; the callbacks run on the compression session's output thread.
class CodificadorVideoH264 : public std::enable_shared_from_this<CodificadorVideoH264> {
 public:
  struct Estadisticas {
    std::int64_t fotogramasEntrada = 0;
    std::int64_t fotogramasSalida = 0;
    std::int64_t fotogramasDescartados = 0;
    std::int64_t bytesSalida = 0;
  };

  static std::expected<std::shared_ptr<CodificadorVideoH264>, ErrorCodificacion> crear(
      const AjustesCodificadorVideo& ajustes);
  // Closes a compression session still open.
  ~CodificadorVideoH264();
  CodificadorVideoH264(const CodificadorVideoH264&) = delete;
  CodificadorVideoH264& operator=(const CodificadorVideoH264&) = delete;

  // Set by the owner before the first frame.
  std::function<void(const Paquete&)> alPaquete;
  std::function<void(const ConfigVideoCodificada&)> alConfig;
  void establecerOrigen(double origen);
  std::optional<double> origen() const;

  void codificar(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo);
  // The next accepted frame becomes a key frame; the grid stays where it is.
  void forzarClave();
  void cambiarBitrate(int kbps);
  // Every pending frame is delivered before it returns; the session stays open.
  void vaciar();
  // As vaciar, then closes the session; later frames are ignored.
  void terminar();

  // The decoder configuration record of a set of parameter sets, or none when
  // there is no usable sequence set.
  static std::optional<std::vector<std::uint8_t>> avcC(const plataforma::DescripcionFormatoH264& formato);

  AjustesCodificadorVideo ajustes() const;
  std::optional<ConfigVideoCodificada> config() const;
  std::string modoTasaEfectivo() const;
  bool esHardware() const;
  // The encoder in use as the interface names it.
  std::string nombreCodificador() const;
  Estadisticas estadisticas() const;
  // The rate figures the compression session runs with.
  plataforma::TasaVigenteH264 tasaVigente() const;

 private:
  explicit CodificadorVideoH264(const AjustesCodificadorVideo& ajustes);
  std::optional<ErrorCodificacion> aplicarTasa(plataforma::SesionCompresionH264& sesion, bool inicial);
  void recibir(int estado, bool descartado, const plataforma::MuestraH264* muestra);

  // guards: every member below. Held for the bookkeeping only, never while the
  // compression session encodes or drains nor around alConfig/alPaquete;
  // cambiarBitrate alone asks the session for its new rate under it.
  mutable plataforma::MutexHerencia cerrojo_;  // also taken by the canvas's real-time render thread
  AjustesCodificadorVideo ajustes_;
  std::optional<double> origen_;
  std::optional<ConfigVideoCodificada> config_;
  std::string modoTasaEfectivo_;
  bool esHardware_ = false;
  std::string nombreCodificador_;
  Estadisticas estadisticas_;
  std::shared_ptr<plataforma::SesionCompresionH264> sesion_;
  double proximaClave_ = 0;
  bool forzarSiguienteClave_ = false;
  double ultimoPts_ = -1.0;
  bool usaConstantBitRate_ = false;
  // The parameter sets the current config was built from, so an unchanged
  // description is recognised without rebuilding the record.
  plataforma::DescripcionFormatoH264 ultimaDescripcion_;
};

}  // namespace travia
