#pragma once

#include <cstddef>
#include <memory>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

// Recycles buffers of one size and format. Buffers handed out return here
// when their last holder lets go, from any thread; the shared state lives as
// long as any buffer does, so a buffer may outlive the pool object.
// Thread: any thread.
class PoolBuffers {
 public:
  static constexpr int kUmbralPorDefecto = 16;

  // Null when the size is not positive or too large.
  static std::shared_ptr<PoolBuffers> crear(int ancho, int alto, FormatoPixel formato, int minimo = 4);
  ~PoolBuffers();
  PoolBuffers(const PoolBuffers&) = delete;
  PoolBuffers& operator=(const PoolBuffers&) = delete;

  // Nothing when `umbral` buffers are already out with consumers, so a slow
  // consumer cannot make the pool grow without bound; nothing as well when
  // memory runs out. The buffer comes tagged with the format's colorimetry.
  std::shared_ptr<BufferPixeles> sacar(int umbral = kUmbralPorDefecto);

  int ancho() const noexcept;
  int alto() const noexcept;
  FormatoPixel formato() const noexcept;
  std::size_t enUso() const;
  std::size_t libres() const;

 private:
  struct Estado;
  struct Devolver;
  template <class T>
  struct AsignadorBloques;
  explicit PoolBuffers(std::shared_ptr<Estado> estado);
  std::shared_ptr<Estado> estado_;
};

}  // namespace travia::plataforma
