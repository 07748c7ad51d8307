#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <utility>

namespace travia::plataforma {

// An open file descriptor, closed with its owner. Code outside this layer
// opens, reads and writes files through it and the functions below rather than
// through POSIX calls, so interrupted calls and short transfers are handled in
// one place.
// Thread: one owner; the functions below from any thread.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& otro) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // A failure to close is not reported: callers that must know use cerrar().
  ~Descriptor() { cerrar(); }

  // open(2) with O_CLOEXEC added, retried when interrupted; the errno on failure.
  static std::expected<Descriptor, int> abrir(const std::filesystem::path& ruta, int banderas, mode_t modo = 0644);

  struct Estado {
    bool regular = false;  // a regular file, not a folder, device or pipe
    std::int64_t tamano = 0;
  };
  // fstat(2): the errno on failure.
  std::expected<Estado, int> estado() const;
  // ftruncate(2): 0 or the errno.
  int truncar(std::int64_t largo) const;
  // fdatasync(2): what was written is on the disk, not only in the cache, once it returns. 0 or the errno.
  int sincronizarDatos() const;

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // 0, or the errno of close(2).
  int cerrar();

 private:
  int fd_ = -1;
};

// Writes all of `n` bytes, going on after interruptions and short writes.
// 0, or the errno of the failed write.
int escribirTodo(int fd, const void* datos, std::size_t n);
// The same at `offset`, leaving the file position alone.
int escribirTodoEn(int fd, const void* datos, std::size_t n, std::int64_t offset);
// Reads up to `n` bytes at `offset`, fewer only at the end of the file; -1
// with errno set on failure.
std::int64_t leerEn(int fd, void* destino, std::size_t n, std::int64_t offset);
// One read(2) of at most `n` bytes, retried when interrupted: 0 at the end of
// the file; -1 with errno set on failure.
std::int64_t leerAlgo(int fd, void* destino, std::size_t n);

}  // namespace travia::plataforma
