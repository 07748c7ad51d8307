#include "platform/video/MemoriaSinHerencia.h"

#include <sys/mman.h>

namespace travia::plataforma {

void* reservarSinHerencia(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* memoria = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memoria == MAP_FAILED) return nullptr;
  // Refused only on kernels without it: the memory then works as any other,
  // faulting after a fork as before.
  (void)::madvise(memoria, bytes, MADV_DONTFORK);
  return memoria;
}

void liberarSinHerencia(void* memoria, std::size_t bytes) {
  if (memoria != nullptr) ::munmap(memoria, bytes);
}

}  // namespace travia::plataforma
