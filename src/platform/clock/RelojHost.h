#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace travia::plataforma {

// Host time in nanoseconds on CLOCK_MONOTONIC (timebase 1/1). It is the same
// clock as std::chrono::steady_clock, so a value converts to a steady_clock
// time point without an offset.
// Thread: any thread.
std::uint64_t ahoraNs() noexcept;

// CPU time this process has used so far, all its threads together, in
// nanoseconds (CLOCK_PROCESS_CPUTIME_ID). Thread: any thread.
std::uint64_t cpuProcesoNs() noexcept;

// CPU time the calling thread has used so far, in nanoseconds
// (CLOCK_THREAD_CPUTIME_ID). Thread: acts on the calling thread.
std::uint64_t cpuHiloNs() noexcept;

// Nanoseconds as seconds. Thread: any thread.
constexpr double segundosDesdeNs(std::int64_t ns) noexcept { return static_cast<double>(ns) * 1e-9; }

// Seconds as nanoseconds, rounded to the nearest; negative or NaN input gives
// 0 so a careless delay never means "forever ago" or undefined behaviour, and
// values beyond the range saturate. Thread: any thread.
std::uint64_t nsDesdeSegundos(double segundos) noexcept;

// Sleeps until the host time `instanteNs` with an absolute CLOCK_MONOTONIC
// deadline, so a loop that adds its period to the previous deadline never
// drifts. Signals do not shorten the wait. Returns at once for a past deadline.
// Thread: any thread.
void dormirHasta(std::uint64_t instanteNs) noexcept;

// An absolute wait that another thread can cut short. A render loop waits here
// for its next frame deadline; a stop calls interrumpir() so it never has to sit
// out a whole frame period (one second at 1 fps).
//
// The wait sleeps on a condition variable bound to CLOCK_MONOTONIC with an
// absolute deadline (pthread_cond_clockwait): same clock and same timer
// precision as clock_nanosleep(TIMER_ABSTIME), but a wake-up cannot slip in
// between "check the flag" and "go to sleep", which a signal-based interruption
// of clock_nanosleep cannot promise.
//
// An interruption that arrives while nobody waits is kept and ends the next wait
// at once; each interruption ends exactly one wait.
// Thread: esperarHasta on one thread at a time; interrumpir from any thread.
class EsperaInterrumpible {
 public:
  // Waits until host time `instanteNs`. Returns true when interrumpir() ended
  // (or had already ended) the wait, false when the deadline passed.
  bool esperarHasta(std::uint64_t instanteNs);
  void interrumpir();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool interrumpida_ = false;
};

}  // namespace travia::plataforma
