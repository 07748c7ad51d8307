#pragma once

namespace travia {

// Flushes denormal results and inputs to zero on the calling thread: decaying
// filter tails and ramps otherwise crawl through denormals at many times the
// cost of a normal multiply. Thread: acts on the calling thread only.
void activarSinDenormales() noexcept;

}  // namespace travia
