#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositor/transitions/TransicionRender.h"
#include "platform/player/LectorMedios.h"

namespace travia {

// Plays a video with its own alpha over the change of scene: it lasts the
// video's length, and the scenes underneath switch at the transition point.
// Frames are decoded while it runs, or all beforehand when `preload` is on
// and the whole video fits the memory budget (otherwise it streams).
// Thread: actualizar on the thread that configures it; comenzar, mezclar and
// terminar on the render thread under cerrojoComposicion; no lock of its own.
class TransicionStinger final : public TransicionDeTipo<TransicionStinger> {
 public:
  static constexpr std::string_view kTipoID = "stinger_transition";
  static constexpr std::string_view kNombreTipo = "Stinger";
  // What preloaded frames may take, in bytes.
  static constexpr std::size_t kPresupuestoPrecarga = std::size_t{1} << 30;

  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();

  std::optional<double> duracionPropia() const override;
  double puntoCambio() const override;
  void actualizar() override;
  void comenzar(double tiempo) override;
  void terminar() override;
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;

  // The frame to show at a video time in seconds; null when there is none.
  std::shared_ptr<const plataforma::BufferPixeles> fotograma(double t);

  const std::optional<std::string>& error() const { return error_; }
  bool precargado() const { return !precargados_.empty(); }
  // Lowered only by tests, before a path is set, to reach the budget cheaply.
  std::size_t presupuestoPrecarga = kPresupuestoPrecarga;

 private:
  void abrirLector();
  std::optional<plataforma::CuadroMedios> siguienteDecodificado();
  void precargar();

  std::string rutaCargada_;
  double duracion_ = 0;
  double fpsVideo_ = 30;
  std::optional<std::string> error_;
  std::vector<plataforma::CuadroMedios> precargados_;
  std::unique_ptr<plataforma::LectorMedios> lector_;
  std::optional<plataforma::CuadroMedios> actual_;
  std::optional<plataforma::CuadroMedios> siguiente_;
  double tiempoPedido_ = -1;
  // A read that failed during this run: nothing more is drawn on top, so the
  // run ends as a cut at the transition point.
  bool fallo_ = false;
};

}  // namespace travia
