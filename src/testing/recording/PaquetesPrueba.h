#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/Paquete.h"

// Real H.264/AAC material for recorder tests and benchmarks: ffmpeg encodes a
// generated source once (cached in the build folder) and its packets are read
// back as the encoding session would hand them over, plus probes of the files
// the recorder writes.
namespace travia::pruebas {

struct PaquetesPrueba {
  ConfigVideoCodificada video;
  ConfigAudioCodificada audio;
  std::vector<Paquete> paquetes;  // in file order: video and audio interleaved
};

struct OrigenPrueba {
  // lavfi graphs of the two inputs, e.g. "testsrc2=size=320x240:rate=30".
  std::string video = "testsrc2=size=320x240:rate=30";
  std::string audio = "sine=frequency=1000:sample_rate=48000";
  double segundos = 10;
  int gop = 30;
  int fotogramasB = 0;
};

// Runs a command (argv, looked up in PATH) within a deadline; returns its
// standard output. estado gets the exit code.
std::string ejecutar(std::vector<std::string> argumentos, int* estado = nullptr,
                     std::chrono::seconds plazo = std::chrono::seconds(60));

// The MP4 file of the source, encoded on first use and kept in the build folder.
std::filesystem::path archivoCodificado(const OrigenPrueba& origen);

// Encodes the source (once per distinct source) and reads its packets.
PaquetesPrueba paquetesCodificados(const OrigenPrueba& origen);

// Every packet of the first video and the first audio stream of a file, with
// the file's own times (a missing pts or dts takes the other one).
PaquetesPrueba leerPaquetesTalCual(const std::filesystem::path& archivo);

// The same packets as the encoding session would hand them over: audio dts =
// pts, and no audio packet that ends at or before the origin.
PaquetesPrueba leerPaquetes(const std::filesystem::path& archivo);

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

// A fresh empty folder under the test temporary folder.
std::filesystem::path carpetaTemporal(const std::string& nombre);

// A folder where creating a file fails with "Permission denied", also for
// root (which ignores permission bits): then a sysfs folder stands in.
std::filesystem::path carpetaSoloLectura(const std::string& nombre);

}  // namespace travia::pruebas
