#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

enum class PerfilCodecH264 { baseline, main, high };

// Why an encoder could not be opened, in terms an operator can act on.
enum class MotivoFalloCodec { configuracion, memoria, noDisponible, dispositivo, otro };

// The parameter sets an access unit depends on, in the order the encoder
// produced them (sequence sets have NAL type 7, picture sets type 8).
struct DescripcionFormatoH264 {
  std::vector<std::vector<std::uint8_t>> conjuntosParametros;
  bool operator==(const DescripcionFormatoH264&) const = default;
};

// One encoded access unit as the output handler sees it. The views point into
// the session's own buffers and are valid only during the handler call.
struct MuestraH264 {
  // NAL units each preceded by a 4-byte big-endian length; parameter sets are
  // taken out and carried in `formato` instead.
  std::span<const std::uint8_t> datos;
  std::int64_t pts90k = 0;
  std::int64_t dts90k = 0;
  bool dtsValido = false;
  bool clave = false;
  const DescripcionFormatoH264* formato = nullptr;
};

// The rate-control figures actually handed to the encoder, for inspection.
struct TasaVigenteH264 {
  std::int64_t bitrate = 0;    // bits per second, 0 when quality-driven
  std::int64_t maximo = 0;     // peak bits per second, 0 when unbounded
  std::int64_t buffer = 0;     // rate buffer in bits
  double crf = -1;             // constant rate factor, -1 when rate-driven
  bool constante = false;      // hypothetical reference decoder in CBR mode
};

// An H.264 compression session: configure, prepare, submit frames with their
// times, receive access units on the session's output thread, complete pending
// frames and invalidate. Frames travel to the output thread through a queue of
// depth kProfundidadCola so the submitting thread never waits for the encoder;
// a frame that finds the queue full is reported to the handler as dropped.
// Uses the VAAPI encoder when a render node opens and accepts the
// configuration, else x264 with the same configuration.
// Thread: configuration and control from the owner's thread; codificar from
// one producer thread; the handler runs on the output thread (or, for a frame
// dropped at submission, on the submitting thread).
class SesionCompresionH264 {
 public:
  static constexpr int kProfundidadCola = 3;
  static constexpr int kEscalaTiempo = 90000;

  // estado: 0 or a negative library status; descartado: the frame was
  // dropped; muestra: absent when there is nothing to hand over.
  using Manejador = std::function<void(int estado, bool descartado, const MuestraH264* muestra)>;

  // A negative library status when the size is unusable or no H.264 encoder exists.
  static std::expected<std::unique_ptr<SesionCompresionH264>, int> crear(int ancho, int alto);
  ~SesionCompresionH264();
  SesionCompresionH264(const SesionCompresionH264&) = delete;
  SesionCompresionH264& operator=(const SesionCompresionH264&) = delete;

  // Settings taken by preparar(). Each returns 0 or a negative status.
  void tiempoReal(bool activo);
  void prioridadVelocidad(bool activo);
  int perfil(PerfilCodecH264 perfil);
  void reordenar(bool permitido);
  void fpsEsperados(int fps);
  void intervaloMaximoClave(int fotogramas);
  void colorBT709();
  void entropiaCABAC(bool activa);
  // An explicit x264 preset in place of the one prioridadVelocidad chooses
  // (benchmarks compare presets on one machine with it).
  void presetX264(std::string preset);
  // Rate control. Before preparar() they configure; afterwards they change the
  // running encoder before its next frame and fail with a negative status when
  // it cannot change live.
  int tasaConstante(std::int64_t bps);
  int tasaMedia(std::int64_t bps);
  int limitesTasa(double bytes, double segundos);
  int calidad(float calidad01);

  void alSalir(Manejador manejador);
  // Opens the encoder and starts the output thread.
  int preparar();

  // The buffer must be NV12 of the session's size; it is read in place and
  // kept alive until the encoder is done with it.
  void codificar(std::shared_ptr<BufferPixeles> buffer, std::int64_t pts90k, std::int64_t duracion90k,
                 bool forzarClave);
  // Returns once every frame submitted so far has been encoded and handed over.
  void completar();
  // Completes nothing: stops the output thread and closes the encoder. Safe to
  // call from the handler.
  void invalidar();

  bool usaHardware() const;
  // After a failed preparar(): the encoder whose failure it reports ("VAAPI" or "x264"). x264 is the one
  // that must work on every machine, so it is named unless it is missing and a GPU's encoder failed.
  std::string codificadorFallido() const;
  // What a negative status of crear() or preparar() means.
  static MotivoFalloCodec motivoFallo(int estado);
  // The library name of the encoder in use ("h264_vaapi" or "libx264").
  std::string nombreCodificador() const;
  // The encoder a session opened on this machine would try first: "VAAPI" when the library has its encoder and
  // a render node opens, else "x264". Probed once per process; settings show it before anything goes live.
  static std::string codificadorDelEquipo();
  TasaVigenteH264 tasaVigente() const;

  // Which x264 preset a machine with this many cores should use so that two
  // canvases can stream and record at once; without the speed priority, one
  // step slower.
  static const char* presetPorNucleos(unsigned nucleos, bool prioridadVelocidad = true);

 private:
  struct Estado;
  explicit SesionCompresionH264(std::shared_ptr<Estado> estado);
  std::shared_ptr<Estado> estado_;
};

}  // namespace travia::plataforma
