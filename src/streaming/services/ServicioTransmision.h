#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace travia {

// One ingest server a service offers. Thread: plain value.
struct ServidorServicioTransmision {
  std::string nombre;
  std::string url;

  bool operator==(const ServidorServicioTransmision&) const = default;
};

// A video bitrate ceiling of a service for one resolution (landscape form, "1280x720") and frame rate.
// Thread: plain value.
struct LimiteBitrateServicio {
  std::string resolucion;
  int fps = 0;
  int maxKbps = 0;

  bool operator==(const LimiteBitrateServicio&) const = default;
};

// The output settings of one canvas, as compared with a service's published limits.
// Thread: plain value.
struct AjustesSalidaParaServicio {
  int ancho = 0;
  int alto = 0;
  int fps = 0;
  int bitrateVideoKbps = 0;
  int bitrateAudioKbps = 0;
  double intervaloClaveSegundos = 0;
  std::string perfil;
  std::string codec = "h264";
};

// One row of the catalogue of streaming services: where to send, and what the service accepts.
// The checks only produce texts for the operator; nothing here changes a setting.
// Thread: plain value; the catalogue is a constant built once, readable from any thread.
struct ServicioTransmision {
  std::string id;
  std::string nombre;
  std::string servidorRecomendado;
  std::vector<ServidorServicioTransmision> servidores;
  std::optional<int> maxBitrateVideoKbps;
  std::optional<int> maxBitrateAudioKbps;
  std::optional<int> intervaloClaveSegundos;
  std::optional<std::string> perfil;
  std::optional<int> maxFps;
  std::vector<std::string> resolucionesAdmitidas;
  std::vector<LimiteBitrateServicio> matrizBitrate;
  std::vector<std::string> codecsVideo;
  std::optional<std::string> enlaceClave;
  std::optional<std::string> nota;

  bool operator==(const ServicioTransmision&) const = default;

  // The four services and the custom row, last.
  static const std::vector<ServicioTransmision>& todos();
  static const ServicioTransmision& personalizado();
  // Exact match; letter case counts.
  static std::optional<ServicioTransmision> buscar(std::string_view id);
  static std::optional<ServicioTransmision> buscarPorNombre(std::string_view nombre);

  bool esPersonalizado() const { return id == "personalizado"; }

  // Translated warnings, in the fixed order of the checks; empty when the settings suit the service.
  std::vector<std::string> avisos(const AjustesSalidaParaServicio& ajustes) const;
};

}  // namespace travia
