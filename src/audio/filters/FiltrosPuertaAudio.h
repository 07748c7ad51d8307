#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "audio/filters/FiltroAudioComposicion.h"
#include "audio/filters/ParametrosFiltroAudio.h"
#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

// Noise gate: opens when the peak passes the open level, closes once a 10 ms
// level follower falls under the close level, holds, then ramps the gain
// linearly to 0. One gain for both sides, detected on the louder one.
// Thread: see FiltroAudioComposicion; estaAbierta from any thread.
class FiltroPuertaRuido final : public FiltroAudioDe<FiltroPuertaRuido> {
 public:
  static constexpr std::string_view tipoID = "noise_gate_filter";
  static constexpr std::string_view nombreTipo = "Puerta de ruido";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

  // The open flag after the last sample of the last call.
  bool estaAbierta() const noexcept { return estaAbierta_.load(std::memory_order_relaxed); }

 private:
  struct Parametros {
    float abrir, cerrar, pasoAtaque, pasoLiberacion;
    double espera;
  };
  ParametrosCompartidos<Parametros> parametros_;
  bool abierta_ = false;
  float nivel_ = 0.0F;
  float atenuacion_ = 0.0F;
  double retenido_ = 0.0;
  std::atomic<bool> estaAbierta_{false};
};

// Downward expander with a soft knee, RMS or peak detection and attack and
// release smoothing of its gain in dB; the "gate" preset makes it a steep gate
// with fixed timing.
// Thread: see FiltroAudioComposicion.
class FiltroExpansorAudio final : public FiltroAudioDe<FiltroExpansorAudio> {
 public:
  static constexpr std::string_view tipoID = "expander_filter";
  static constexpr std::string_view nombreTipo = "Expansor";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  FiltroExpansorAudio();
  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

 private:
  struct Parametros {
    float ataque, liberacion, umbral, rodilla, factor, salidaDB, salida;
    bool pico;
  };
  ParametrosCompartidos<Parametros> parametros_;
  float cuadrado_ = 0.0F;
  float pico_ = 0.0F;
  float gananciaDB_ = 0.0F;
  // One gain per sample, sized once here; a quantum longer than it is taken
  // in pieces.
  std::vector<float> ganancias_;
};

}  // namespace travia
