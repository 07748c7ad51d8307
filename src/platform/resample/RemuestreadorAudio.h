#pragma once

#include <cstdint>
#include <memory>

namespace travia::plataforma {

// A sample-rate converter for planar float stereo between two whole rates.
// It keeps the filter's history between calls, so consecutive packets join
// without a seam; its delay is paid once at the start.
// Thread: one thread at a time.
class RemuestreadorAudio {
 public:
  // None when either rate is not positive or the converter cannot be made.
  static std::unique_ptr<RemuestreadorAudio> crear(int frecuenciaEntrada, int frecuenciaSalida);
  ~RemuestreadorAudio();
  RemuestreadorAudio(const RemuestreadorAudio&) = delete;
  RemuestreadorAudio& operator=(const RemuestreadorAudio&) = delete;

  // Most frames convertir can produce from n more input frames.
  std::int64_t salidaMaxima(std::int64_t n) const;

  // Converts n frames of (l, r) into at most `capacidad` frames of
  // (salidaL, salidaR); the frames produced, or −1 on failure.
  std::int64_t convertir(const float* l, const float* r, std::int64_t n, float* salidaL, float* salidaR,
                         std::int64_t capacidad);

  // Forgets the history, as if newly made.
  void reiniciar();

  int frecuenciaEntrada() const noexcept { return entrada_; }

 private:
  struct Contexto;
  RemuestreadorAudio(int entrada, int salida);
  int entrada_;
  int salida_;
  std::unique_ptr<Contexto> contexto_;
};

}  // namespace travia::plataforma
