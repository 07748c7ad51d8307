/*
 * Draws a synthetic NV12 picture per frame number and passes it to the receivers registered
 * through acceso. emitir works out the times and calls emitirEn, which draws one buffer and shares
 * it among all receivers on the calling thread. The receiver map and the id counter are guarded by
 * one mutex, which is not held while receivers run.
 */
#include "testing/encoding/LienzoFalso.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace travia::pruebas {

LienzoFalso::LienzoFalso(FormatoVideo formato) : formato_(formato) {
  pool_ = plataforma::PoolBuffers::crear(static_cast<int>(formato.ancho), static_cast<int>(formato.alto),
                                         plataforma::FormatoPixel::nv12);
}

std::shared_ptr<LienzoFalso> LienzoFalso::crear(FormatoVideo formato) {
  return std::shared_ptr<LienzoFalso>(new LienzoFalso(formato));
}

AccesoLienzo LienzoFalso::acceso() {
  // Both the subscribe function and the cancel function it returns hold the canvas weakly, so
  // neither keeps it alive; once it is gone, subscribing and cancelling do nothing.
  std::weak_ptr<LienzoFalso> debil = shared_from_this();
  AccesoLienzo a;
  a.formato = formato_;
  a.suscribir = [debil](ReceptorFotogramas receptor) -> std::function<void()> {
    auto lienzo = debil.lock();
    if (!lienzo) return [] {};
    int id = 0;
    {
      std::lock_guard lock(lienzo->cerrojo_);
      id = lienzo->siguienteId_++;
      lienzo->receptores_[id] = std::move(receptor);
    }
    return [debil, id] {
      if (auto l = debil.lock()) {
        std::lock_guard lock(l->cerrojo_);
        l->receptores_.erase(id);
      }
    };
  };
  return a;
}

void LienzoFalso::emitirEn(int cuadro, double tiempo) {
  auto buffer = pool_->sacar();
  // When the pool has no buffer to give, a separate one is created so that the frame is still
  // delivered.
  if (!buffer)
    buffer = plataforma::BufferPixeles::crear(static_cast<int>(formato_.ancho), static_cast<int>(formato_.alto),
                                              plataforma::FormatoPixel::nv12);
  dibujar(*buffer, cuadro);
  // Receivers are called from a copy, outside the lock, so one may subscribe or cancel during its
  // call without deadlock. One cancelled meanwhile can still receive this frame.
  std::map<int, ReceptorFotogramas> copia;
  {
    std::lock_guard lock(cerrojo_);
    copia = receptores_;
  }
  for (auto& [id, receptor] : copia) receptor(buffer, tiempo);
}

void LienzoFalso::emitir(int cuadros, double inicio, int primero, const std::function<void()>& trasCadaCuadro) {
  const double fps = static_cast<double>(std::max<std::int64_t>(formato_.fps, 1));
  for (int k = primero; k < primero + cuadros; ++k) {
    // The number counts from zero even when primero is not: at 30 fps, inicio 10 and primero 3
    // give a first time of 10.1.
    emitirEn(k, inicio + k / fps);
    if (trasCadaCuadro) trasCadaCuadro();
  }
}

std::size_t LienzoFalso::suscripciones() const {
  std::lock_guard lock(cerrojo_);
  return receptores_.size();
}

void LienzoFalso::dibujar(plataforma::BufferPixeles& b, int cuadro) {
  const int w = b.ancho();
  const int h = b.alto();
  std::vector<int> onda(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    // Two full waves span the width, and the pattern repeats after 90 frames; each column adds
    // between -60 and 60 to the luma.
    const double fase = 2 * std::numbers::pi * (2.0 * x / w + cuadro / 90.0);
    onda[static_cast<std::size_t>(x)] = static_cast<int>(std::lround(60 * std::sin(fase)));
  }
  const int lado = std::max(h / 6, 2);
  // The box advances 7 pixels per frame and wraps before leaving the picture: at 64x36 its side is
  // 6, so frame 9 puts it at 63 % 58 = 5.
  const int cajaX = (cuadro * 7) % std::max(w - lado, 1);
  const int cajaY = (h - lado) / 2;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* fila = b.plano(0) + static_cast<std::size_t>(y) * b.paso(0);
    const int base = 40 + 120 * y / h;
    for (int x = 0; x < w; ++x) {
      int v = base + onda[static_cast<std::size_t>(x)];
      if (x >= cajaX && x < cajaX + lado && y >= cajaY && y < cajaY + lado) v = 230;
      // Gradient and wave together can reach about -20 or 219, so luma is clamped to the video
      // range, 16 to 235.
      fila[x] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
    }
  }
  for (int y = 0; y < b.altoPlano(1); ++y) {
    std::uint8_t* fila = b.plano(1) + static_cast<std::size_t>(y) * b.paso(1);
    for (int x = 0; x < (w + 1) / 2; ++x) {
      // Chroma bytes alternate U and V: U rises from 64 rightwards and V falls from 192 downwards,
      // the same in every frame.
      fila[2 * x] = static_cast<std::uint8_t>(64 + (128 * x) / std::max((w + 1) / 2, 1));
      fila[2 * x + 1] = static_cast<std::uint8_t>(192 - (128 * y) / std::max(b.altoPlano(1), 1));
    }
  }
}

}  // namespace travia::pruebas
