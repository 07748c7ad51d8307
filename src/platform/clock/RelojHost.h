#pragma once

#include <cstdint>

namespace travia::plataforma {

// Host time in nanoseconds on CLOCK_MONOTONIC (timebase 1/1).
// Thread: any thread.
std::uint64_t ahoraNs() noexcept;

}  // namespace travia::plataforma
