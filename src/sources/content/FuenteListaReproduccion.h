#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/FuenteCapturaBase.h"
#include "sources/content/ControlReproduccionCaptura.h"
#include "sources/content/FuenteMultimedia.h"

namespace travia {

// A playlist of media files, folders of media files and network addresses
// ("fuente_lista_reproduccion"), played one after the other through an inner
// media source whose picture, size, sound and warnings it passes on as its
// own. It can shuffle (a new order at every repetition) and repeat, and its
// `comportamiento` decides what starting and stopping it do.
// Thread: the main thread, except imagenActual, tamanoNativo and the three
// playback properties, which read the inner source from any thread.
class FuenteListaReproduccion : public FuenteCapturaBase, public ControlReproduccionCaptura {
 public:
  FuenteListaReproduccion(std::string tipo, const DiccionarioAjustes& ajustes);
  // The inner source and its wiring need this object's weak pointer, so the
  // list is built by crear (the factory's way in).
  static std::shared_ptr<FuenteListaReproduccion> crear(std::string tipo, const DiccionarioAjustes& ajustes);

  bool tieneVideo() const override { return interno_->tieneVideo(); }
  bool tieneAudio() const override { return true; }
  Tamano tamanoNativo() const override { return interno_->tamanoNativo(); }
  std::optional<plataforma::Imagen> imagenActual() override { return interno_->imagenActual(); }
  void iniciar() override;
  void detener() override;

  EstadoReproduccionCaptura estadoReproduccion() const override;
  double duracion() const override { return interno_->duracion(); }
  double posicion() const override { return interno_->posicion(); }
  void reproducirPausar() override { interno_->reproducirPausar(); }
  void reiniciarReproduccion() override;
  void detenerReproduccion() override;
  void siguiente() override;
  void anterior() override;
  void buscar(double segundos) override { interno_->buscar(segundos); }

  // Entries to play: folders expanded (one level, media extensions, in
  // file-name order), local paths normalised, network addresses unchanged.
  static std::vector<std::string> expandir(const std::vector<std::string>& entradas);

  const std::vector<std::string>& pistas() const { return lista_; }
  struct Pista {
    std::size_t indice = 0;
    std::string ruta;
  };
  std::optional<Pista> pistaActual() const;
  const std::vector<std::size_t>& orden() const { return orden_; }
  const FuenteMultimedia& interno() const { return *interno_; }

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void conectar();
  void reconstruirLista();
  void cargarPista();
  void alTerminarPista();
  void mezclar();
  std::string comportamiento() const;

  std::shared_ptr<FuenteMultimedia> interno_;
  std::vector<std::string> lista_;
  std::vector<std::size_t> orden_;
  std::size_t indice_ = 0;
  std::atomic<EstadoReproduccionCaptura> estado_{EstadoReproduccionCaptura::detenido};
};

}  // namespace travia
