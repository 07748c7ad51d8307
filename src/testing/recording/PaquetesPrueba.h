#pragma once

#include <filesystem>
#include <vector>

#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/Paquete.h"
#include "testing/media/MediosCodificados.h"

// Real H.264/AAC material for recorder tests and benchmarks, as the encoding
// session would hand it over.
namespace travia::pruebas {

struct PaquetesPrueba {
  ConfigVideoCodificada video;
  ConfigAudioCodificada audio;
  std::vector<Paquete> paquetes;  // in file order: video and audio interleaved
};

// The material with the encoding session's types.
PaquetesPrueba comoPaquetes(MaterialLeido material);

// Encodes the source (once per distinct source) and reads its packets.
PaquetesPrueba paquetesCodificados(const OrigenPrueba& origen);

// Every packet of the first video and the first audio stream of a file, with
// the file's own times (a missing pts or dts takes the other one).
PaquetesPrueba leerPaquetesTalCual(const std::filesystem::path& archivo);

// The same packets as the encoding session would hand them over: audio dts =
// pts, and no audio packet that ends at or before the origin.
PaquetesPrueba leerPaquetes(const std::filesystem::path& archivo);

}  // namespace travia::pruebas
