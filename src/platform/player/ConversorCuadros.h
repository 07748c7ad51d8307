#pragma once

#include <memory>

#include "platform/player/LectorMedios.h"
#include "platform/video/PoolBuffers.h"
#include "platform/video/PunterosAV.h"

namespace travia::plataforma {

// Turns decoded frames into pooled BGRA (premultiplied) or NV12 buffers,
// keeping the conversion context and the pool while the frame size and
// format stay the same.
// Thread: one thread at a time.
class ConversorCuadros {
 public:
  ConversorCuadros() = default;
  ConversorCuadros(const ConversorCuadros&) = delete;
  ConversorCuadros& operator=(const ConversorCuadros&) = delete;

  // Null when the frame cannot be converted or memory is short.
  std::shared_ptr<BufferPixeles> convertir(const AVFrame* marco, FormatoCuadro formato, bool alfa);

 private:
  PunteroAV<SwsContext> sws_;
  std::shared_ptr<PoolBuffers> pool_;
  int anchoSws_ = 0, altoSws_ = 0, formatoSws_ = -1, destinoSws_ = -1, espacioSws_ = -1, rangoSws_ = -1;
};

// Multiplies B, G and R by A in place, rounding like (c·a + 127) / 255.
void premultiplicarBGRA(BufferPixeles& buffer);

}  // namespace travia::plataforma
