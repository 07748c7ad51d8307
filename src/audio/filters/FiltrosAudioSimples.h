#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/filters/FiltroAudioComposicion.h"
#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

// A fixed gain in dB. Thread: see FiltroAudioComposicion.
class FiltroGananciaAudio final : public FiltroAudioDe<FiltroGananciaAudio> {
 public:
  static constexpr std::string_view tipoID = "gain_filter";
  static constexpr std::string_view nombreTipo = "Ganancia";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

 private:
  // Worked out when the setting changes, so a quantum costs no lookup or pow.
  std::atomic<float> lineal_{1.0F};
};

// Inverts both sides; applied twice it restores the signal exactly.
class FiltroInvertirPolaridad final : public FiltroAudioDe<FiltroInvertirPolaridad> {
 public:
  static constexpr std::string_view tipoID = "invert_polarity_filter";
  static constexpr std::string_view nombreTipo = "Invertir polaridad";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;
};

// Folds stereo to mono: the average, or one side copied to both.
class FiltroMonoAudio final : public FiltroAudioDe<FiltroMonoAudio> {
 public:
  static constexpr std::string_view tipoID = "mono_zev";
  static constexpr std::string_view nombreTipo = "Mono";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;
};

// Delays the channel by up to 2^18 − 1 samples (about 5.46 s) to line audio
// up with late video.
class FiltroRetrasoAudio final : public FiltroAudioDe<FiltroRetrasoAudio> {
 public:
  static constexpr std::string_view tipoID = "retraso_audio_zev";
  static constexpr std::string_view nombreTipo = "Retraso de audio";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  static constexpr std::int64_t largoLinea = std::int64_t{1} << 18;

  FiltroRetrasoAudio();
  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;
  std::int64_t latenciaMuestras() const override;

 private:
  // Worked out when the setting changes, so a quantum costs no lookup.
  std::atomic<std::int64_t> retraso_{0};
  // Both lines are allocated once here; procesar never allocates.
  std::vector<float> lineaL_;
  std::vector<float> lineaR_;
  std::int64_t pos_ = 0;
};

}  // namespace travia
