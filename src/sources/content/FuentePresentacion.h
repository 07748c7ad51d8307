#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/MutexHerencia.h"
#include "platform/queues/ColaSerie.h"
#include "sources/FuenteCapturaBase.h"
#include "sources/content/ControlReproduccionCaptura.h"

namespace travia {

// A slideshow of image files and folders ("presentacion_imagenes") on a fixed
// canvas: each slide fitted inside it, held for a set time and replaced by a
// cut, a cross-fade, a slide-in or a push, in list order (looping or once)
// or at random. The compositor's pull drives the show; slides are decoded on
// the source's own queue, one ahead, and at most five are kept.
// Thread: imagenActual and tamanoNativo on render threads; settings,
// iniciar/detener and the playback commands on the main thread; the
// playback properties from any thread; decoding on "quelmara.captura.presentacion".
class FuentePresentacion : public FuenteCapturaBase, public ControlReproduccionCaptura {
 public:
  using FuenteTiempo = std::function<double()>;

  FuentePresentacion(std::string tipo, const DiccionarioAjustes& ajustes);
  // A clock other than the media clock (tests move it by hand); the show
  // starts over on it.
  FuentePresentacion(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj);
  ~FuentePresentacion() override;

  Tamano tamanoNativo() const override;
  std::optional<plataforma::Imagen> imagenActual() override;
  void iniciar() override;
  void detener() override;

  EstadoReproduccionCaptura estadoReproduccion() const override;
  double duracion() const override { return 0; }
  double posicion() const override { return 0; }
  void reproducirPausar() override;
  void reiniciarReproduccion() override { reconstruir(); }
  void detenerReproduccion() override;
  void siguiente() override;
  void anterior() override;
  void buscar(double) override {}

  // The current slide's index and the number of slides.
  std::pair<int, int> diapositiva() const;
  // A slide is being decoded.
  bool decodificando() const;

  // Entries (files and folders, one level) to image paths in file-name order.
  static std::vector<std::string> expandir(const std::vector<std::string>& entradas);
  // Fits the image inside the canvas, centred, aspect kept.
  static plataforma::Imagen ajustar(const plataforma::Imagen& imagen, Tamano lienzo);

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void reconstruir();
  double tiempoTransicion(const DiccionarioAjustes& a) const;
  std::optional<int> siguienteSinCerrojo();
  void irA(int indice, double ahora);
  void pedir(std::optional<int> indice);
  void reanudarSinCerrojo(double ahora);
  void pausarSinCerrojo(double ahora);

  FuenteTiempo reloj_;
  plataforma::ColaSerie cola_{"quelmara.captura.presentacion"};

  // guards: every member below: the slides, their cache and the playback position.
  mutable plataforma::MutexHerencia cerrojo_;  // also taken by the render threads
  std::vector<std::string> archivos_;
  Tamano lienzo_{1920, 1080};
  std::map<int, plataforma::Imagen> cache_;
  std::set<int> pidiendo_;
  int actual_ = 0;
  std::optional<int> previa_;
  double inicio_ = 0;
  bool pausado_ = false;
  double pausadoEn_ = 0;
  bool terminado_ = false;
  std::deque<int> historial_;
  std::optional<int> aleatorioSiguiente_;
};

}  // namespace travia
