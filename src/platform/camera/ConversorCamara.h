#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/camera/DispositivosCamara.h"
#include "platform/video/PunterosAV.h"

namespace travia::plataforma {

class ConversorCuadros;

// One frame as the device wrote it. `soltar`, when set, gives the memory back
// to the device; it runs once the frame is no longer needed, which for a
// frame lent without a copy is when the compositor lets go of it.
struct CuadroCrudoCamara {
  std::uint32_t codigo = 0;
  int ancho = 0;
  int alto = 0;
  std::size_t paso = 0;  // bytes per row of the first plane; 0: packed
  std::uint8_t* datos = nullptr;
  std::size_t bytes = 0;
  std::function<void()> soltar;
};

// Turns device frames into pictures the compositor takes: NV12 is lent as it
// is when its rows sit on the buffer alignment and `prestar` allows it, else
// copied; YUYV and YU12 are converted to NV12; MJPEG is decoded first. Keeps
// its decoder and conversion state while the format stays the same.
// Thread: one thread at a time (the stream's).
class ConversorCamara {
 public:
  ConversorCamara();
  ~ConversorCamara();
  ConversorCamara(const ConversorCamara&) = delete;
  ConversorCamara& operator=(const ConversorCamara&) = delete;

  // Null for a frame that cannot be read (a truncated or corrupt JPEG, a size
  // the bytes do not cover); the device memory is given back then as well.
  std::shared_ptr<BufferPixeles> convertir(CuadroCrudoCamara crudo, bool prestar);

 private:
  std::shared_ptr<BufferPixeles> copiarNV12(const CuadroCrudoCamara& crudo);
  std::shared_ptr<BufferPixeles> desdeEmpaquetado(const CuadroCrudoCamara& crudo);
  std::shared_ptr<BufferPixeles> desdeJPEG(const CuadroCrudoCamara& crudo);

  std::unique_ptr<ConversorCuadros> conversor_;
  PunteroAV<AVCodecContext> decodificador_;
  PunteroAV<AVFrame> marco_;
  PunteroAV<AVPacket> paquete_;
};

}  // namespace travia::plataforma
