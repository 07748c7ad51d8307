#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <string_view>
#include <utility>

#include "audio/CerrojoAudioComposicion.h"
#include "foundation/Enumeracion.h"

namespace travia {

enum class ZonaMedidorAudio { verde, amarillo, rojo };

template <>
struct TablaEnumeracion<ZonaMedidorAudio> {
  static constexpr std::string_view nombre = "ZonaMedidorAudio";
  static constexpr std::array casos{
      std::pair{ZonaMedidorAudio::verde, std::string_view{"verde"}},
      std::pair{ZonaMedidorAudio::amarillo, std::string_view{"amarillo"}},
      std::pair{ZonaMedidorAudio::rojo, std::string_view{"rojo"}},
  };
};

// Zone boundaries in dBFS, shared by every meter and adjustable at run time.
struct LimitesZonaMedidorAudio {
  static inline std::atomic<float> limiteAmarillo{-20.0F};
  static inline std::atomic<float> limiteRojo{-9.0F};
  static ZonaMedidorAudio de(float db) noexcept;
};

// One consistent snapshot of a meter; index 0 is left, 1 is right.
struct LecturaMedidorAudio {
  static constexpr float menosInfinito = -std::numeric_limits<float>::infinity();

  std::array<float, 2> picoDB{menosInfinito, menosInfinito};
  std::array<float, 2> rmsDB{menosInfinito, menosInfinito};
  std::array<float, 2> picoMostradoDB{menosInfinito, menosInfinito};
  std::array<float, 2> retencionPicoDB{menosInfinito, menosInfinito};
  double tiempo = 0.0;

  std::array<ZonaMedidorAudio, 2> zonas() const noexcept;
  bool operator==(const LecturaMedidorAudio&) const = default;
};

// Peak, averaged RMS, falling peak and held peak per side.
// Thread: actualizar on the mixer queue; leer and reiniciar from any thread.
class MedidorNivelAudio {
 public:
  static inline std::atomic<float> caidaDBPorSegundo{11.76F};
  static inline std::atomic<double> retencionSegundos{20.0};
  static inline std::atomic<double> integracionRMS{0.3};

  // Peak magnitude and mean square of one side's samples.
  struct Reduccion {
    float pico = 0.0F;
    double cuadradoMedio = 0.0;
  };
  static Reduccion reducir(const float* x, long n) noexcept;

  void actualizar(const float* l, const float* r, long n, double tiempo) noexcept;
  // The same update from reductions a caller already made in its own pass.
  void actualizar(const std::array<Reduccion, 2>& lados, long n, double tiempo) noexcept;
  LecturaMedidorAudio leer() const;
  void reiniciar();

 private:
  mutable CerrojoAudioComposicion cerrojo_;
  // rmsDB is left to leer(): a reader asks far less often than quanta pass.
  LecturaMedidorAudio l_;
  std::array<double, 2> cuadradoMedio_{0.0, 0.0};
  std::array<double, 2> instanteRetencion_{0.0, 0.0};

  // The RMS smoothing factor for the last quantum length and integration
  // time, so a steady stream pays no exp per update. Mixer queue only.
  long nAlfa_ = 0;
  double integracionAlfa_ = 0.0;
  double alfa_ = 0.0;
};

}  // namespace travia
