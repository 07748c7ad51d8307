#include "platform/queues/AvisoHilos.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace travia::plataforma {

AvisoHilos::AvisoHilos() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

AvisoHilos::~AvisoHilos() {
  if (fd_ >= 0) ::close(fd_);
}

void AvisoHilos::avisar() {
  if (fd_ < 0) return;
  const std::uint64_t uno = 1;
  // A full counter (EAGAIN) is already readable: the wake-up is there either way.
  while (::write(fd_, &uno, sizeof uno) < 0 && errno == EINTR) {}
}

void AvisoHilos::consumir() {
  if (fd_ < 0) return;
  std::uint64_t cuenta = 0;
  // One read takes the whole count; EAGAIN means nothing was waiting.
  while (::read(fd_, &cuenta, sizeof cuenta) < 0 && errno == EINTR) {}
}

}  // namespace travia::plataforma
