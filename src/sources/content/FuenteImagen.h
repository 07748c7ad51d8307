#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/queues/ColaSerie.h"
#include "sources/FuenteCapturaBase.h"
#include "sources/content/CargadorImagenCaptura.h"

namespace travia {

// A still or animated image file ("imagen"). Frames are decoded once, on the
// source's own queue, and an animation is played by the clock of whoever asks
// for the picture; no timer drives it. While the picture is being asked for,
// the file's date is looked at once a second and a changed file is loaded
// again. A load that a newer choice of file overtook is thrown away.
// Thread: settings and iniciar/detener on the main thread; imagenActual on
// render threads; decoding and file checks on "quelmara.captura.imagen".
class FuenteImagen : public FuenteCapturaBase {
 public:
  using FuenteTiempo = std::function<double()>;

  // The first load starts here, once the source is shared and its queue may
  // hold it weakly (the factory's way in). A clock other than the media clock
  // is for tests, which move it by hand.
  static std::shared_ptr<FuenteImagen> crear(std::string tipo, const DiccionarioAjustes& ajustes,
                                             FuenteTiempo reloj = {});
  FuenteImagen(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj = {});
  ~FuenteImagen() override;

  std::optional<plataforma::Imagen> imagenActual() override;
  void iniciar() override;
  void detener() override;

  bool esAnimada() const;
  // A load or a file check is queued or running.
  bool cargando() const { return cargando_.load(std::memory_order_acquire) > 0; }

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  std::string ruta() const;
  void cargar();
  void cargado(const std::string& ruta, std::shared_ptr<const CargadorImagenCaptura::Animacion> animacion,
               std::optional<std::filesystem::file_time_type> fecha);
  void revisar();

  FuenteTiempo reloj_;
  // Under the base class's lock.
  std::shared_ptr<const CargadorImagenCaptura::Animacion> animacion_;
  std::optional<std::filesystem::file_time_type> fecha_;
  double inicioAnimacion_ = 0;

  std::atomic<double> ultimaRevision_{0};
  // Loads and file checks queued and not yet finished.
  std::atomic<int> cargando_{0};
  plataforma::ColaSerie cola_{"quelmara.captura.imagen"};
};

}  // namespace travia
