#include "platform/fft/TransformadaReal.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace travia::plataforma {
namespace {

// The library's planner keeps global state: plans are made and destroyed
// one at a time; executing them needs no lock.
std::mutex& cerrojoPlanificador() {
  static std::mutex m;
  return m;
}

}  // namespace

struct TransformadaReal::Impl {
  float* tiempo = nullptr;
  fftwf_complex* espectro = nullptr;
  fftwf_plan directa = nullptr;
  fftwf_plan inversa = nullptr;

  ~Impl() {
    std::lock_guard guardia(cerrojoPlanificador());
    if (directa) fftwf_destroy_plan(directa);
    if (inversa) fftwf_destroy_plan(inversa);
    fftwf_free(tiempo);
    fftwf_free(espectro);
  }
};

std::unique_ptr<TransformadaReal> TransformadaReal::crear(int n) {
  if (n < 2 || (n & (n - 1)) != 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  const auto bins = static_cast<std::size_t>(n / 2 + 1);
  impl->tiempo = fftwf_alloc_real(static_cast<std::size_t>(n));
  impl->espectro = fftwf_alloc_complex(bins);
  if (!impl->tiempo || !impl->espectro) return nullptr;
  {
    // Estimated plans: measuring would overwrite the buffers and take time
    // on whatever thread makes the filter.
    std::lock_guard guardia(cerrojoPlanificador());
    impl->directa = fftwf_plan_dft_r2c_1d(n, impl->tiempo, impl->espectro, FFTW_ESTIMATE);
    impl->inversa = fftwf_plan_dft_c2r_1d(n, impl->espectro, impl->tiempo, FFTW_ESTIMATE);
  }
  if (!impl->directa || !impl->inversa) return nullptr;
  std::fill_n(impl->tiempo, n, 0.0F);
  for (std::size_t b = 0; b < bins; ++b) impl->espectro[b][0] = impl->espectro[b][1] = 0.0F;
  return std::unique_ptr<TransformadaReal>(new TransformadaReal(n, std::move(impl)));
}

TransformadaReal::TransformadaReal(int n, std::unique_ptr<Impl> impl) : n_(n), impl_(std::move(impl)) {}
TransformadaReal::~TransformadaReal() = default;

std::span<float> TransformadaReal::tiempo() noexcept {
  return {impl_->tiempo, static_cast<std::size_t>(n_)};
}

std::span<std::complex<float>> TransformadaReal::espectro() noexcept {
  // fftwf_complex is float[2], laid out as std::complex<float> is.
  return {reinterpret_cast<std::complex<float>*>(impl_->espectro), static_cast<std::size_t>(n_ / 2 + 1)};
}

void TransformadaReal::directa() noexcept { fftwf_execute(impl_->directa); }
void TransformadaReal::inversa() noexcept { fftwf_execute(impl_->inversa); }

}  // namespace travia::plataforma
