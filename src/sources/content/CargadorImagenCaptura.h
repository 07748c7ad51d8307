#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Tamano.h"
#include "platform/image/Imagen.h"

namespace travia {

// Image-file operations the image, text and slideshow sources share.
// Thread: any thread (no state).
struct CargadorImagenCaptura {
  CargadorImagenCaptura() = delete;

  // Every frame of a still or animated image, upright, with the time each is
  // shown; a still image is one frame with a time of 0.
  struct Animacion {
    std::vector<plataforma::Imagen> cuadros;
    std::vector<double> duraciones;
    double total() const;
  };

  // Nothing when the file cannot be opened, holds no image within the size
  // limits, or no frame decodes.
  static std::optional<Animacion> cargar(const std::string& ruta, int maxCuadros = 2000);
  // The upright pixel size of the first image, from the file's header.
  static std::optional<Tamano> tamano(const std::string& ruta);
  static std::optional<std::filesystem::file_time_type> fechaModificacion(const std::string& ruta);
  // A frame's display time from the delay its file states (negative: a
  // still image). Delays of 0 and 0.01 s, which viewers have long shown as
  // a tenth of a second, show that long.
  static double duracionCuadro(double retardo);
};

}  // namespace travia
