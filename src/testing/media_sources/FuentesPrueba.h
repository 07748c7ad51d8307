#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FuenteMedios.h"
#include "platform/image/Imagen.h"

namespace travia::pruebas {

// The plumbing every test source shares: a settable native size and audio
// flag, stored settings and audio callback.
// Thread: any thread.
class FuentePruebaBase : public FuenteMedios {
 public:
  explicit FuentePruebaBase(Tamano tamano, bool conAudio = false);

  void establecerTamano(Tamano tamano);
  Tamano tamanoNativo() const override;
  bool tieneVideo() const override { return true; }
  bool tieneAudio() const override { return conAudio_; }
  ManejadorAudioFuente alAudio() const override;
  void establecerAlAudio(ManejadorAudioFuente manejador) override;
  DiccionarioAjustes ajustes() const override;
  void establecerAjustes(DiccionarioAjustes ajustes) override;
  void iniciar() override {}
  void detener() override {}

 private:
  mutable std::mutex cerrojo_;
  Tamano tamano_;
  const bool conAudio_;
  ManejadorAudioFuente alAudio_;
  DiccionarioAjustes ajustes_;
};

// One colour over its native size; `infinita` gives the unbounded colour a
// generator would, which the item must cut to the native size.
class FuenteColorPrueba : public FuentePruebaBase {
 public:
  FuenteColorPrueba(plataforma::ColorRGBA color, Tamano tamano, bool infinita = false);
  std::optional<plataforma::Imagen> imagenActual() override;

 private:
  const plataforma::ColorRGBA color_;
  const bool infinita_;
};

// Opaque gradients that slide sideways by `paso` pixels at every picture
// asked for, so every frame differs; the pixels are made once.
class FuentePatronPrueba : public FuentePruebaBase {
 public:
  explicit FuentePatronPrueba(Tamano tamano, int paso = 8);
  std::optional<plataforma::Imagen> imagenActual() override;

 private:
  plataforma::Imagen base_;
  const int paso_;
  std::atomic<long> llamadas_{0};
};

// Reports its calls: pictures asked for and starts/stops, in order.
class FuenteRegistroPrueba : public FuentePruebaBase {
 public:
  FuenteRegistroPrueba(Tamano tamano, bool conAudio = false, std::optional<plataforma::Imagen> imagen = std::nullopt);
  std::optional<plataforma::Imagen> imagenActual() override;
  void iniciar() override;
  void detener() override;

  long imagenesPedidas() const { return imagenes_.load(); }
  std::vector<std::string> llamadas() const;
  void establecerImagen(std::optional<plataforma::Imagen> imagen);

 private:
  mutable std::mutex cerrojoLlamadas_;
  std::vector<std::string> llamadas_;
  std::optional<plataforma::Imagen> imagen_;
  std::atomic<long> imagenes_{0};
};

}  // namespace travia::pruebas
