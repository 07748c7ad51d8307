#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/FormatoVideo.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/video/PoolBuffers.h"

namespace travia::pruebas {

// Stands in for a compositor canvas: hands NV12 frames of a moving pattern,
// stamped on the media clock at the canvas's frame rate, to every subscriber.
// Frames are rendered on the caller's thread, which plays the render thread.
// Thread: any thread.
class LienzoFalso : public std::enable_shared_from_this<LienzoFalso> {
 public:
  static std::shared_ptr<LienzoFalso> crear(FormatoVideo formato);

  // The canvas as an encoding session reaches it; held weakly.
  AccesoLienzo acceso();

  // Renders `cuadros` frames numbered from `primero`, frame k stamped
  // inicio + k / fps, and hands each to every subscriber. `trasCadaCuadro`
  // runs after each one (a test lets the encoder keep up there).
  void emitir(int cuadros, double inicio, int primero = 0, const std::function<void()>& trasCadaCuadro = {});
  // One frame of the pattern with an arbitrary time.
  void emitirEn(int cuadro, double tiempo);

  std::size_t suscripciones() const;
  const FormatoVideo& formato() const { return formato_; }

  // The pattern of frame `cuadro`: smooth gradients sliding sideways and a
  // bright box crossing the picture, so every frame differs and motion
  // estimation has work to do.
  static void dibujar(plataforma::BufferPixeles& buffer, int cuadro);

 private:
  explicit LienzoFalso(FormatoVideo formato);

  FormatoVideo formato_;
  std::shared_ptr<plataforma::PoolBuffers> pool_;
  mutable std::mutex cerrojo_;
  std::map<int, ReceptorFotogramas> receptores_;
  int siguienteId_ = 1;
};

}  // namespace travia::pruebas
