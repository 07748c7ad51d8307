#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock/RelojHost.h"

namespace travia {

// The host clock and frame wait a canvas's render loop runs on. The system
// one is CLOCK_MONOTONIC; a test puts a clock in its place that steps frame
// by frame and can wake late on purpose.
// Thread: any thread.
class RelojCuadros {
 public:
  virtual ~RelojCuadros();
  virtual std::uint64_t ahoraNs() = 0;
  // Waits until host time `instanteNs`; true when `espera` was interrupted.
  virtual bool esperarHasta(std::uint64_t instanteNs, plataforma::EsperaInterrumpible& espera) = 0;

  static std::shared_ptr<RelojCuadros> sistema();
};

}  // namespace travia
