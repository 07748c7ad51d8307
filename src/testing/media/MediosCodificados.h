#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/container/EscritorContenedor.h"

// Real H.264/AAC material made by ffmpeg from a generated source (cached in
// the build folder), read back packet by packet, and probes of files written
// from it.
namespace travia::pruebas {

struct OrigenPrueba {
  // lavfi graphs of the two inputs, e.g. "testsrc2=size=320x240:rate=30".
  std::string video = "testsrc2=size=320x240:rate=30";
  std::string audio = "sine=frequency=1000:sample_rate=48000";
  double segundos = 10;
  int gop = 30;
  int fotogramasB = 0;
};

// One packet of a file: an H.264 access unit with 4-byte NAL lengths, or a
// raw AAC access unit.
struct UnidadLeida {
  bool video = true;
  std::vector<std::uint8_t> datos;
  double pts = 0;
  double dts = 0;
  bool clave = false;
};

struct MaterialLeido {
  plataforma::PistaVideoContenedor video;
  int bitrateVideoKbps = 0;
  plataforma::PistaAudioContenedor audio;  // bitrate in whole kilobits
  std::vector<UnidadLeida> unidades;       // in file order: video and audio interleaved
};

// Runs a command (argv, looked up in PATH) within a deadline; returns its
// standard output. estado gets the exit code.
std::string ejecutar(std::vector<std::string> argumentos, int* estado = nullptr,
                     std::chrono::seconds plazo = std::chrono::seconds(60));

// The MP4 file of the source, encoded on first use and kept in the build folder.
std::filesystem::path archivoCodificado(const OrigenPrueba& origen);

// Every packet of the first video and the first audio stream of a file, with
// the file's own times (a missing pts or dts takes the other one).
MaterialLeido leerMaterialTalCual(const std::filesystem::path& archivo);

// The same packets as an encoding session would hand them over: audio dts =
// pts, and no audio packet that ends at or before the origin.
MaterialLeido leerMaterial(const std::filesystem::path& archivo);

// Encodes the source (once per distinct source) and reads it as a session would.
MaterialLeido materialCodificado(const OrigenPrueba& origen);

struct FlujoSondeado {
  std::string codec;
  std::string perfil;
  int ancho = 0, alto = 0;
  std::string ritmo;  // r_frame_rate, e.g. "30/1"
  int frecuencia = 0, canales = 0;
  long fotogramasLeidos = -1;
  double inicio = -1, duracion = -1;
};

struct Sondeo {
  bool abre = false;
  FlujoSondeado video, audio;
};

// ffprobe with frame counting.
Sondeo sondear(const std::filesystem::path& archivo);

// Decoded audio, mono mix, from the presentation start (edit lists applied).
std::vector<float> audioDecodificado(const std::filesystem::path& archivo, int frecuencia = 48000);

// Presentation time and mean luma of every decoded video frame.
struct FotogramaLuma {
  double tiempo = 0;
  double luma = 0;
};
std::vector<FotogramaLuma> lumaDeFotogramas(const std::filesystem::path& archivo);

// What ffmpeg reports while it decodes every stream of the file to its end (empty when it decodes cleanly),
// with its exit status when that is not 0.
std::string erroresDecodificacion(const std::filesystem::path& archivo);

// A fresh empty folder under the test temporary folder.
std::filesystem::path carpetaTemporal(const std::string& nombre);

// A folder where creating a file fails with "Permission denied", also for
// root (which ignores permission bits): then a sysfs folder stands in.
std::filesystem::path carpetaSoloLectura(const std::string& nombre);

}  // namespace travia::pruebas
