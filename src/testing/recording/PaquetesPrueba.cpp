/*
 * Turns material read or encoded elsewhere into the packet types of the encoding session, with
 * comoPaquetes as the shared last step of the three loaders.
 */
#include "testing/recording/PaquetesPrueba.h"

namespace travia::pruebas {

// Taken by value so that the codec headers and packet data can be moved out instead of copied.
PaquetesPrueba comoPaquetes(MaterialLeido material) {
  PaquetesPrueba r;
  r.video = {material.video.ancho, material.video.alto, material.video.fps, material.bitrateVideoKbps,
             std::move(material.video.avcC)};
  // The bitrate goes from bits to kilobits per second: 128000 becomes 128.
  r.audio = {material.audio.frecuencia, material.audio.canales, material.audio.bitrate / 1000,
             std::move(material.audio.asc)};
  r.paquetes.reserve(material.unidades.size());
  for (auto& u : material.unidades) {
    r.paquetes.push_back(
        {u.video ? Paquete::Tipo::video : Paquete::Tipo::audio, std::move(u.datos), u.pts, u.dts, u.clave});
  }
  return r;
}

PaquetesPrueba paquetesCodificados(const OrigenPrueba& origen) { return comoPaquetes(materialCodificado(origen)); }

PaquetesPrueba leerPaquetesTalCual(const std::filesystem::path& archivo) {
  return comoPaquetes(leerMaterialTalCual(archivo));
}

PaquetesPrueba leerPaquetes(const std::filesystem::path& archivo) { return comoPaquetes(leerMaterial(archivo)); }

}  // namespace travia::pruebas
