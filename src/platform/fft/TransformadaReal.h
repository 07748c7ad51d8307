#pragma once

#include <complex>
#include <memory>
#include <span>

namespace travia::plataforma {

// A real discrete Fourier transform of one fixed power-of-two length, with
// its tables and buffers made once: transforming allocates nothing.
// directa takes tiempo() to espectro() (n/2 + 1 bins, DC to half the rate,
// unscaled); inversa takes espectro() back to tiempo(), scaled by n, and
// leaves espectro() spoilt.
// Thread: one thread at a time; instances are independent.
class TransformadaReal {
 public:
  // None when the length is not a power of two of at least 2 or the tables
  // cannot be made.
  static std::unique_ptr<TransformadaReal> crear(int n);
  ~TransformadaReal();
  TransformadaReal(const TransformadaReal&) = delete;
  TransformadaReal& operator=(const TransformadaReal&) = delete;

  int largo() const noexcept { return n_; }
  std::span<float> tiempo() noexcept;
  std::span<std::complex<float>> espectro() noexcept;

  void directa() noexcept;
  void inversa() noexcept;

 private:
  struct Impl;
  TransformadaReal(int n, std::unique_ptr<Impl> impl);
  int n_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace travia::plataforma
