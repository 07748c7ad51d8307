#pragma once

#include <cstdint>
#include <mutex>

namespace travia {

// A media clock over a host tick counter with a timebase numer/denom
// (nanoseconds per tick = numer / denom). The base is the host time at the
// first call of any operation, whichever it is, so the clock reads small
// positive seconds for the life of the process.
// Thread: any thread; after the first call nothing but reads.
class BaseReloj {
 public:
  using FuenteHost = std::uint64_t (*)();

  BaseReloj(FuenteHost fuente, std::uint32_t numer, std::uint32_t denom);

  double ahora();
  // A host tick time stamp on the clock; negative before the base.
  double desdeHost(std::uint64_t host);

  // Seconds per tick, computed in this order so that 125/3 gives 24 MHz ticks.
  static double escalaDeTimebase(std::uint32_t numer, std::uint32_t denom);
  // Subtracting in integers first keeps full precision however large the ticks grow.
  static double segundos(std::uint64_t host, std::uint64_t base, double escala);

 private:
  void asegurarBase();

  FuenteHost fuente_;
  std::uint32_t numer_;
  std::uint32_t denom_;
  std::once_flag unaVez_;
  std::uint64_t base_ = 0;
  double escala_ = 0;
};

// The one process-wide media clock, on CLOCK_MONOTONIC nanoseconds (timebase 1/1).
// Every media time stamp in the system is seconds on this clock.
// Thread: any thread, no allocation or lock after the first call.
struct Reloj {
  Reloj() = delete;

  static double ahora();
  // A CLOCK_MONOTONIC time stamp in nanoseconds (as capture devices deliver them).
  static double desdeHost(std::uint64_t hostNs);
};

}  // namespace travia
