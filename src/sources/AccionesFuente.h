#pragma once

namespace travia {

// What the settings editor's buttons reach in a live source. A source type
// with such a button implements the matching interface beside
// FuenteCapturaBase; CatalogoFuentes::ejecutarAccion finds it there.

// "reiniciar_captura": screen capture starts its stream again.
// Thread: main thread; the work hops to the source's own queue.
class FuenteReiniciable {
 public:
  virtual void reiniciarCaptura() = 0;

 protected:
  ~FuenteReiniciable() = default;
};

// "actualizar_cache": the web page loads again, past its caches when `sinCache`.
// Thread: main thread; the work hops to the source's own queue.
class FuenteRecargable {
 public:
  virtual void recargar(bool sinCache) = 0;

 protected:
  ~FuenteRecargable() = default;
};

}  // namespace travia
