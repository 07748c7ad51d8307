#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/Paquete.h"
#include "output/encoding/SalidaCodificada.h"

namespace travia::pruebas {

// Real H.264 + AAC packets for tests that publish to a real server, as an
// encoding session would hand them over: length-prefixed NAL units with their
// avcC, raw AAC with its AudioSpecificConfig, times from 0, in decoding order
// interleaved by decode time.
struct MediosPrueba {
  ConfigVideoCodificada video;
  ConfigAudioCodificada audio;
  std::vector<Paquete> paquetes;

  // Makes a clip with ffmpeg (test pattern and a tone, key frame every
  // 2 seconds, B-frames) and reads it back.
  static std::expected<MediosPrueba, std::string> generar(const std::filesystem::path& carpeta, double segundos,
                                                          int ancho, int alto, int fps, int kbps);
  // Reads an MP4 holding one H.264 and one AAC stream.
  static std::expected<MediosPrueba, std::string> leer(const std::filesystem::path& archivo, int kbps);
  // The clip the streaming tests publish: 4.5 s of 640x360 at 30 fps and 1500 kbps, made once per build
  // folder and read once per process; throws when ffmpeg cannot make it.
  static const MediosPrueba& clipComun();
};

// Hands the packets to the output at the pace of their decode times (scaled by
// velocidad; 0 means as fast as possible), starting with empezar, until the
// packets end or parar() holds. Returns how many were handed over.
std::size_t entregarAlRitmo(SalidaCodificada& salida, const MediosPrueba& medios, double velocidad = 1.0,
                            const std::function<bool()>& parar = nullptr, bool empezar = true);

// Hands the packets over again and again at their pace, each round's times going on from the last one's, as
// an encoder that knows nothing of the network keeps producing, until parar() holds. empezar is the caller's.
void entregarSinFin(SalidaCodificada& salida, const MediosPrueba& medios, const std::function<bool()>& parar);

}  // namespace travia::pruebas
