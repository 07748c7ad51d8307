#pragma once

// Internal to the screen area.

#include <xcb/shm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/screen/ConexionX.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma::x11 {

// One System V shared-memory segment attached to us and to the X server.
// The memory stays mapped until the last owner lets go, so a frame a
// consumer still holds outlives the stream that grabbed it.
// Thread: the owning stream's thread; the destructor on any thread.
class SegmentoSHM {
 public:
  static std::unique_ptr<SegmentoSHM> crear(const ConexionX& x, std::size_t bytes);
  ~SegmentoSHM();
  SegmentoSHM(const SegmentoSHM&) = delete;
  SegmentoSHM& operator=(const SegmentoSHM&) = delete;

  std::uint8_t* datos() const noexcept { return datos_; }
  std::size_t bytes() const noexcept { return bytes_; }
  xcb_shm_seg_t seg() const noexcept { return seg_; }

 private:
  SegmentoSHM() = default;
  std::uint8_t* datos_ = nullptr;
  std::size_t bytes_ = 0;
  xcb_shm_seg_t seg_ = 0;
};

// Segments of one size handed out as pixel buffers: the X server writes a
// grab straight into the memory the consumer then reads, with no copy in
// between. A buffer returns its segment here when its last holder lets go;
// at most `maximo` are out at once.
// Thread: sacar() on the stream's thread; buffers are let go on any thread.
class PoolSHM : public std::enable_shared_from_this<PoolSHM> {
 public:
  static std::shared_ptr<PoolSHM> crear(int ancho, int alto, int maximo);

  // A free segment (made when none is free and fewer than `maximo` exist),
  // with the buffer that wraps it; nothing when all are out or making one fails.
  struct Prestamo {
    std::shared_ptr<BufferPixeles> buffer;
    const SegmentoSHM* segmento = nullptr;
  };
  Prestamo sacar(const ConexionX& x);

  int ancho() const noexcept { return ancho_; }
  int alto() const noexcept { return alto_; }

 private:
  PoolSHM(int ancho, int alto, int maximo) : ancho_(ancho), alto_(alto), maximo_(maximo) {}
  void devolver(std::unique_ptr<SegmentoSHM> s);

  int ancho_;
  int alto_;
  int maximo_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SegmentoSHM>> libres_;
  int creados_ = 0;
};

}  // namespace travia::plataforma::x11
