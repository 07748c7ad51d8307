/*
 * Sets bits in the calling thread's floating-point control register, leaving its other bits, such
 * as the rounding mode, as they were; on processors other than x86 and AArch64 it does nothing.
 */
#include "audio/HiloAudio.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace travia {

void activarSinDenormales() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  constexpr unsigned ftz = 0x8000;  // flush to zero
  constexpr unsigned daz = 0x0040;  // denormals are zero
  _mm_setcsr(_mm_getcsr() | ftz | daz);
#elif defined(__aarch64__)
  unsigned long fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= 1UL << 24;  // FZ
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

}  // namespace travia
