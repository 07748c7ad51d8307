/*
 * Adapts the platform's image decoder to the sources: frames become images paired with display
 * times, and sizes and file dates come back as optionals, so failures surface as nothing.
 */
#include "sources/content/CargadorImagenCaptura.h"

#include <numeric>

#include "platform/draw/DecodificadorImagen.h"

namespace travia {

double CargadorImagenCaptura::Animacion::total() const {
  return std::accumulate(duraciones.begin(), duraciones.end(), 0.0);
}

double CargadorImagenCaptura::duracionCuadro(double retardo) {
  if (retardo < 0) return 0;
  // The limit lies just above 0.01 so that rounding can't let that delay through; 0.02 stays as it
  // is.
  return retardo < 0.011 ? 0.1 : retardo;
}

std::optional<CargadorImagenCaptura::Animacion> CargadorImagenCaptura::cargar(const std::string& ruta,
                                                                              int maxCuadros) {
  auto r = plataforma::decodificarImagen(ruta, maxCuadros);
  if (!r) return std::nullopt;
  Animacion a;
  // Frames and delays are matched by index, so the decoder must supply a delay for each frame.
  for (std::size_t i = 0; i < r->cuadros.size(); ++i) {
    a.cuadros.push_back(plataforma::Imagen::desdeBuffer(std::move(r->cuadros[i])));
    a.duraciones.push_back(duracionCuadro(r->retardos[i]));
  }
  return a;
}

std::optional<Tamano> CargadorImagenCaptura::tamano(const std::string& ruta) {
  const auto t = plataforma::leerTamanoImagen(ruta);
  if (!t) return std::nullopt;
  return Tamano{static_cast<double>(t->ancho), static_cast<double>(t->alto)};
}

std::optional<std::filesystem::file_time_type> CargadorImagenCaptura::fechaModificacion(const std::string& ruta) {
  // With an error code, a missing file gives nothing instead of throwing.
  std::error_code e;
  const auto fecha = std::filesystem::last_write_time(ruta, e);
  if (e) return std::nullopt;
  return fecha;
}

}  // namespace travia
