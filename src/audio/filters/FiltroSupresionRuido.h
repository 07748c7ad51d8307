#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "audio/filters/FiltroAudioComposicion.h"
#include "audio/filters/ParametrosFiltroAudio.h"
#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

namespace plataforma {
class TransformadaReal;
}

// Removes steady background noise with a short-time Fourier transform:
// 512-sample frames every 256 samples under a square-root Hann window on both
// sides, a running noise estimate per bin and a decision-directed Wiener gain
// with a floor, one gain curve for both sides. Delays the audio by 512
// samples.
// Thread: see FiltroAudioComposicion.
class FiltroSupresionRuido final : public FiltroAudioDe<FiltroSupresionRuido> {
 public:
  static constexpr std::string_view tipoID = "noise_suppress_filter_v2";
  static constexpr std::string_view nombreTipo = "Supresión de ruido";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  static constexpr int tam = 512;
  static constexpr int salto = 256;
  static constexpr int bins = tam / 2 + 1;

  FiltroSupresionRuido();
  ~FiltroSupresionRuido() override;
  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;
  std::int64_t latenciaMuestras() const override { return tam; }

 private:
  struct Lado {
    std::unique_ptr<plataforma::TransformadaReal> fft;
    std::array<float, tam> marco{};
    std::array<float, salto> nuevo{};
    std::array<float, salto> listo{};
    std::array<float, tam> acum{};
  };
  void procesarMarco();

  ParametrosCompartidos<float> piso_;  // the gain floor, linear
  std::array<float, tam> ventana_{};
  std::array<Lado, 2> lados_;
  int k_ = 0;
  std::array<float, bins> potenciaSuave_{};
  std::array<float, bins> ruido_{};
  std::array<float, bins> gananciaPrev_{};
  std::array<float, bins> snrPostPrev_{};
  std::array<float, bins> ganancia_{};
  std::int64_t marcos_ = 0;
  // Frames each bin's estimate has averaged so far, up to the 20 of learning.
  std::array<int, bins> aprendidos_{};
};

}  // namespace travia
