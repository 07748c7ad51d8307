#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "audio/CerrojoAudioComposicion.h"
#include "audio/filters/FiltroAudioComposicion.h"
#include "audio/filters/ParametrosFiltroAudio.h"
#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

// Hard-knee compressor with attack and release on its level follower, an
// output gain, and an optional sidechain: another channel's raw audio, named
// by id or name, can drive the reduction.
// Thread: see FiltroAudioComposicion; reduccionDB from any thread.
class FiltroCompresorAudio final : public FiltroAudioDe<FiltroCompresorAudio> {
 public:
  static constexpr std::string_view tipoID = "compressor_filter";
  static constexpr std::string_view nombreTipo = "Compresor";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  FiltroCompresorAudio();
  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

  // The deepest reduction of the last call, in dB (≤ 0).
  float reduccionDB() const noexcept { return reduccionDB_.load(std::memory_order_relaxed); }

 private:
  struct Parametros {
    float ataque, liberacion, pendiente, umbralLineal, salida;
  };
  ParametrosCompartidos<Parametros> parametros_;
  // The sidechain's name, copied out under the lock into a buffer reserved
  // on settings change, so the quantum neither allocates nor reads a string
  // being replaced.
  mutable CerrojoAudioComposicion cerrojoFuente_;
  std::string fuente_;
  std::string fuenteLeida_;
  float envolvente_ = 0.0F;
  std::atomic<float> reduccionDB_{0.0F};
  std::vector<float> ganancias_;
};

// Peak limiter: instant attack, exponential release, the follower kept under
// the ceiling.
// Thread: see FiltroAudioComposicion.
class FiltroLimitadorAudio final : public FiltroAudioDe<FiltroLimitadorAudio> {
 public:
  static constexpr std::string_view tipoID = "limiter_filter";
  static constexpr std::string_view nombreTipo = "Limitador";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

 private:
  struct Parametros {
    float liberacion, techo;
  };
  ParametrosCompartidos<Parametros> parametros_;
  float envolvente_ = 0.0F;
};

}  // namespace travia
