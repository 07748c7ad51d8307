/*
 * Wraps POSIX file calls so that callers see neither interruptions nor short transfers. Descriptor
 * owns one number, with -1 meaning none, and moving or closing it resets the source to that value.
 * The free functions work on a bare number and own nothing; the looping ones count the bytes done
 * and carry on from there.
 */
#include "platform/files/Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace travia::plataforma {

Descriptor& Descriptor::operator=(Descriptor&& otro) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &otro) {
    cerrar();
    fd_ = std::exchange(otro.fd_, -1);
  }
  return *this;
}

std::expected<Descriptor, int> Descriptor::abrir(const std::filesystem::path& ruta, int banderas, mode_t modo) {
  for (;;) {
    // The kernel looks at modo only when the flags can create a file, and the umask still reduces
    // it.
    const int fd = ::open(ruta.c_str(), banderas | O_CLOEXEC, modo);
    if (fd >= 0) return Descriptor(fd);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<Descriptor::Estado, int> Descriptor::estado() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(errno);
  return Estado{S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

int Descriptor::truncar(std::int64_t largo) const {
  for (;;) {
    if (::ftruncate(fd_, static_cast<off_t>(largo)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int Descriptor::sincronizarDatos() const {
  for (;;) {
    if (::fdatasync(fd_) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int Descriptor::cerrar() {
  if (fd_ < 0) return 0;
  // Not retried: on Linux the descriptor is gone even when close reports EINTR.
  const int r = ::close(std::exchange(fd_, -1));
  return r == 0 ? 0 : errno;
}

int escribirTodo(int fd, const void* datos, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(datos);
  // If 10 bytes are asked for and write takes 4, the next turn sends the 6 starting at p + 4. With
  // n of 0 nothing is called.
  for (std::size_t hecho = 0; hecho < n;) {
    const ssize_t r = ::write(fd, p + hecho, n - hecho);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    hecho += static_cast<std::size_t>(r);
  }
  return 0;
}

int escribirTodoEn(int fd, const void* datos, std::size_t n, std::int64_t offset) {
  const auto* p = static_cast<const std::uint8_t*>(datos);
  for (std::size_t hecho = 0; hecho < n;) {
    // The offset advances with the count, since pwrite does not move the file position.
    const ssize_t r = ::pwrite(fd, p + hecho, n - hecho, static_cast<off_t>(offset + static_cast<std::int64_t>(hecho)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    hecho += static_cast<std::size_t>(r);
  }
  return 0;
}

std::int64_t leerEn(int fd, void* destino, std::size_t n, std::int64_t offset) {
  auto* p = static_cast<std::uint8_t*>(destino);
  std::size_t hecho = 0;
  while (hecho < n) {
    const ssize_t r = ::pread(fd, p + hecho, n - hecho, static_cast<off_t>(offset + static_cast<std::int64_t>(hecho)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Zero means the end of the file; the bytes read so far are returned as a short count, not as
    // an error.
    if (r == 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(hecho);
}

std::int64_t leerAlgo(int fd, void* destino, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, destino, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace travia::plataforma
