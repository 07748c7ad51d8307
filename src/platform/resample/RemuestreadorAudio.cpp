/*
 * Changes the sample rate of planar float stereo through libswresample. The factory rejects bad
 * rates, then allocates and initialises the converter, and hands out an object only when both
 * steps succeed. The other methods share that one context, and the samples it holds back in one
 * call take part in the next.
 */
#include "platform/resample/RemuestreadorAudio.h"

#include <climits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/video/PunterosAV.h"

namespace travia::plataforma {

struct RemuestreadorAudio::Contexto {
  PunteroAV<SwrContext> swr;
};

RemuestreadorAudio::RemuestreadorAudio(int entrada, int salida)
    : entrada_(entrada), salida_(salida), contexto_(std::make_unique<Contexto>()) {}

RemuestreadorAudio::~RemuestreadorAudio() = default;

std::unique_ptr<RemuestreadorAudio> RemuestreadorAudio::crear(int frecuenciaEntrada, int frecuenciaSalida) {
  if (frecuenciaEntrada <= 0 || frecuenciaSalida <= 0) return nullptr;
  std::unique_ptr<RemuestreadorAudio> r(new RemuestreadorAudio(frecuenciaEntrada, frecuenciaSalida));
  AVChannelLayout estereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* swr = nullptr;
  const int creado = swr_alloc_set_opts2(&swr, &estereo, AV_SAMPLE_FMT_FLTP, frecuenciaSalida, &estereo,
                                         AV_SAMPLE_FMT_FLTP, frecuenciaEntrada, 0, nullptr);
  // Ownership moves into the object before the checks, so the failing returns below free the
  // context too.
  r->contexto_->swr.reset(swr);
  if (creado < 0 || !swr) return nullptr;
  if (swr_init(swr) < 0) return nullptr;
  return r;
}

std::int64_t RemuestreadorAudio::salidaMaxima(std::int64_t n) const {
  // The library counts frames in int, so a larger n cannot be passed on. The 0 also stands for a
  // library error.
  if (n < 0 || n > INT_MAX) return 0;
  const int m = swr_get_out_samples(contexto_->swr.get(), static_cast<int>(n));
  return m < 0 ? 0 : m;
}

std::int64_t RemuestreadorAudio::convertir(const float* l, const float* r, std::int64_t n, float* salidaL,
                                           float* salidaR, std::int64_t capacidad) {
  if (n < 0 || n > INT_MAX || capacidad < 0 || capacidad > INT_MAX) return -1;
  const std::uint8_t* entrada[2] = {reinterpret_cast<const std::uint8_t*>(l), reinterpret_cast<const std::uint8_t*>(r)};
  std::uint8_t* salida[2] = {reinterpret_cast<std::uint8_t*>(salidaL), reinterpret_cast<std::uint8_t*>(salidaR)};
  const int hechas = swr_convert(contexto_->swr.get(), salida, static_cast<int>(capacidad), entrada, static_cast<int>(n));
  return hechas < 0 ? -1 : hechas;
}

void RemuestreadorAudio::reiniciar() {
  // Closing drops the buffered samples but keeps the rates and layouts, so initialising again
  // needs no new setup.
  swr_close(contexto_->swr.get());
  (void)swr_init(contexto_->swr.get());
}

}  // namespace travia::plataforma
