/*
 * Reads the host and CPU clocks as nanosecond counts, converts seconds to that unit and waits for
 * absolute instants. Both waits take deadlines on the scale of ahoraNs. dormirHasta sleeps on
 * through signals, while EsperaInterrumpible shares a mutex-guarded flag between the waiting
 * thread and the one that interrupts it.
 */
#include "platform/clock/RelojHost.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

namespace travia::plataforma {

std::uint64_t ahoraNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {
std::uint64_t leerNs(clockid_t reloj) noexcept {
  timespec ts{};
  clock_gettime(reloj, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}
}  // namespace

std::uint64_t cpuProcesoNs() noexcept { return leerNs(CLOCK_PROCESS_CPUTIME_ID); }

std::uint64_t cpuHiloNs() noexcept { return leerNs(CLOCK_THREAD_CPUTIME_ID); }

std::uint64_t nsDesdeSegundos(double segundos) noexcept {
  if (!(segundos > 0.0)) return 0;  // also catches NaN
  const double ns = std::round(segundos * 1e9);
  // As a double the maximum rounds up to 2^64, so >= stops every value the cast below could not
  // hold.
  if (ns >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(ns);
}

void dormirHasta(std::uint64_t instanteNs) noexcept {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(instanteNs / 1'000'000'000ULL);
  // tv_nsec must stay below one second: 1'500'000'000 splits into 1 s and 500'000'000 ns.
  ts.tv_nsec = static_cast<long>(instanteNs % 1'000'000'000ULL);
  // With TIMER_ABSTIME a signal can be restarted with the same timespec.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// The deadline is capped at the int64 maximum, since a larger count would turn negative and look
// long past.
bool EsperaInterrumpible::esperarHasta(std::uint64_t instanteNs) {
  // libstdc++ maps steady_clock waits to pthread_cond_clockwait(CLOCK_MONOTONIC).
  const std::chrono::steady_clock::time_point limite{
      std::chrono::nanoseconds(static_cast<std::int64_t>(
          std::min<std::uint64_t>(instanteNs, std::numeric_limits<std::int64_t>::max())))};
  std::unique_lock bloqueo(mutex_);
  const bool interrumpida = cv_.wait_until(bloqueo, limite, [this] { return interrumpida_; });
  // Cleared under the lock, so this wait uses up the flag; several interruptions before it count
  // as one.
  interrumpida_ = false;
  return interrumpida;
}

void EsperaInterrumpible::interrumpir() {
  {
    std::lock_guard bloqueo(mutex_);
    interrumpida_ = true;
  }
  cv_.notify_all();
}

}  // namespace travia::plataforma
