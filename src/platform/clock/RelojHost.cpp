#include "platform/clock/RelojHost.h"

#include <time.h>

namespace travia::plataforma {

std::uint64_t ahoraNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace travia::plataforma
