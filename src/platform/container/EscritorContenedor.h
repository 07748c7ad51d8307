#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace travia::plataforma {

enum class TipoContenedor { mp4, mov };

struct PistaVideoContenedor {
  int ancho = 0;
  int alto = 0;
  int fps = 30;
  std::vector<std::uint8_t> avcC;  // AVC decoder configuration record
};

struct PistaAudioContenedor {
  int frecuencia = 48000;
  int canales = 2;
  int bitrate = 160000;  // bits per second
  std::vector<std::uint8_t> asc;  // MPEG-4 AudioSpecificConfig
};

struct OpcionesContenedor {
  std::filesystem::path ruta;
  TipoContenedor tipo = TipoContenedor::mp4;
  bool fragmentado = false;
  // Seconds of media per fragment (fragmented files only).
  double intervaloFragmento = 1.0;
  PistaVideoContenedor video;
  PistaAudioContenedor audio;
};

// Writes ready H.264 and AAC packets into an MP4 or QuickTime file, one video
// and one audio track, without decoding them. Plain files get their movie
// header at the end; fragmented ones get theirs with the first fragment, once
// every track's first time is known, so its edit lists place a track that
// starts before zero (B-frame delay) or after it (late audio) exactly, instead
// of the muxer stretching a first sample over the gap. Fragments follow one
// per interval, flushed to disk as they are made, so a killed process leaves
// a playable file; a write that fails (a full disk) cuts the file back to the
// end of its last whole fragment, so it plays up to there.
// Thread: one thread at a time (the recorder's queue); the completion of
// terminar runs on the shared finisher thread.
class EscritorContenedor {
 public:
  static constexpr int kEscalaVideo = 90000;
  static constexpr int kMuestrasPorPaquete = 1024;

  // Creates the file (truncating what is there), adds both tracks and writes
  // the header. The error is a short text from the library.
  static std::expected<std::unique_ptr<EscritorContenedor>, std::string> abrir(const OpcionesContenedor& opciones);

  ~EscritorContenedor();
  EscritorContenedor(const EscritorContenedor&) = delete;
  EscritorContenedor& operator=(const EscritorContenedor&) = delete;

  // Times in 1/90000 s. False (and the writer leaves its writing status) when
  // the library refuses the packet or the disk fails.
  bool escribirVideo(std::span<const std::uint8_t> datos, std::int64_t pts, std::int64_t dts,
                     std::int64_t duracion, bool clave);
  // One AAC access unit of 1024 samples; pts in samples of the audio rate.
  bool escribirAudio(std::span<const std::uint8_t> datos, std::int64_t pts);

  // Header written and no failure since.
  bool escribiendo() const { return escribiendo_; }
  // The first failure, empty while there is none.
  const std::string& error() const { return error_; }
  // The system's error number of the first failure, when it came from the system (a full disk, a
  // permission), so the caller can say it in the operator's words.
  std::optional<int> errorSistema() const { return errno_; }

  // Writes the trailer and closes the file on the finisher thread, so the
  // caller's queue never waits for the disk. alTerminar gets the first
  // failure's text, or none when the file is complete, and the system's error
  // number when the failure came from the system, also one met only now (the
  // last fragment that no longer fits).
  static void terminar(
      std::unique_ptr<EscritorContenedor> escritor,
      std::function<void(std::optional<std::string> error, std::optional<int> errorSistema)> alTerminar);

 private:
  struct Estado;
  explicit EscritorContenedor(std::unique_ptr<Estado> estado);
  bool escribir(int pista, std::span<const std::uint8_t> datos, std::int64_t pts, std::int64_t dts,
                std::int64_t duracion, bool clave);
  std::optional<std::string> cerrar();
  void fallar(int codigo);
  void anotarFallo(int codigo);

  std::unique_ptr<Estado> estado_;
  bool escribiendo_ = false;
  std::string error_;
  std::optional<int> errno_;
};

}  // namespace travia::plataforma
