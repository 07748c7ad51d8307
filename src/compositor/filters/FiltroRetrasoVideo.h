#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "compositor/filters/FiltroVideoComposicion.h"
#include "platform/video/PoolBuffers.h"

namespace travia {

// Shows the picture a fixed time late: each new frame is rendered into a
// pooled buffer and queued with its time; the newest queued frame at least
// the delay old is shown. The queue holds at most what fits a byte budget.
// Thread: as every filter (under cerrojoComposicion); renders inside aplicar.
class FiltroRetrasoVideo final : public FiltroDeTipo<FiltroRetrasoVideo> {
 public:
  static constexpr std::string_view kTipoID = "async_delay_filter";
  static constexpr std::string_view kNombreTipo = "Retraso de video (asíncrono)";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // Frames of ancho × alto BGRA that the budget allows queueing (at least 2).
  static std::int64_t capacidad(double ancho, double alto, std::int64_t memoriaMaxima);

  std::int64_t memoriaMaxima = 2'000'000'000;
  int cuadrosEnCola() const { return static_cast<int>(cuenta_); }

 private:
  struct Cuadro {
    double t = 0;
    std::shared_ptr<plataforma::BufferPixeles> b;
  };
  void vaciar();
  void encolar(Cuadro c);

  // A ring over `anillo_` that only grows, so a warm queue allocates nothing.
  std::vector<Cuadro> anillo_;
  std::size_t cabeza_ = 0, cuenta_ = 0;
  std::shared_ptr<plataforma::BufferPixeles> ultimo_;
  plataforma::Imagen imagenUltimo_;
  double ultimoTiempo_ = -std::numeric_limits<double>::infinity();
  std::shared_ptr<plataforma::PoolBuffers> pool_;
  Tamano tamPool_;
  bool hayPool_ = false;
  double retraso_ = 0;
};

}  // namespace travia
