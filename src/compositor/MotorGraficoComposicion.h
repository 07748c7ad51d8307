#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Enumeracion.h"
#include "platform/clock/MutexHerencia.h"
#include "platform/image/EscritorPNG.h"
#include "platform/image/Imagen.h"
#include "platform/image/Renderizador.h"
#include "platform/video/PoolBuffers.h"

namespace travia {

// The two pixel formats the canvases render.
enum class FormatoPixelComposicion { bgra, nv12 };

template <>
struct TablaEnumeracion<FormatoPixelComposicion> {
  static constexpr std::string_view nombre = "FormatoPixelComposicion";
  static constexpr std::array casos{
      std::pair{FormatoPixelComposicion::bgra, std::string_view{"BGRA"}},
      std::pair{FormatoPixelComposicion::nv12, std::string_view{"NV12"}},
  };
};

// Four-character pixel-format code: 'BGRA' or '420v'.
std::uint32_t tipoCV(FormatoPixelComposicion formato);

// The lock over every scene, item, program and preview choice, transition in
// progress, canvas pool map and the source-filter registry. Recursive because
// composing a canvas takes it and each scene it composes takes it again.
// It also knows whether the calling thread holds it, so code that must never
// wait on the main thread while holding it (the main thread takes it too) can
// check that. The canvases' real-time render threads wait on it for the main
// thread, so it lends its priority to whoever holds it.
// Thread: any thread.
class CerrojoComposicion {
 public:
  void lock();
  bool try_lock();
  void unlock();
  bool retenidoPorEsteHilo() const;

 private:
  plataforma::MutexRecursivoHerencia mutex_;
};

CerrojoComposicion& cerrojoComposicion();

// The drawing engine: renders pictures into pooled pixel buffers on the CPU
// engine's shared worker pool. One shared instance; nothing in it changes
// after construction and it takes no lock of its own.
// Thread: any thread (both canvas threads, filters, previews).
class MotorGraficoComposicion {
 public:
  static std::shared_ptr<MotorGraficoComposicion> compartido();

  // `dispositivo`: the workers that render; none means the shared pool.
  explicit MotorGraficoComposicion(plataforma::PoolTrabajadores* dispositivo = nullptr);
  // Virtual so a test can count what a canvas asks of the engine.
  virtual ~MotorGraficoComposicion() = default;

  plataforma::PoolTrabajadores& dispositivo() const { return *contexto_.pool; }
  const plataforma::OpcionesRender& contexto() const { return contexto_; }
  // The working, output and tagging space: sRGB on 709 primaries.
  const plataforma::Colorimetria& espacioColor() const { return espacioColor_; }
  // Linear sRGB, for users of the engine that need it.
  const plataforma::Colorimetria& espacioLineal() const { return espacioLineal_; }

  // Null when the size is not positive or too large, or the format code is
  // neither 'BGRA' nor '420v'.
  std::shared_ptr<plataforma::PoolBuffers> crearPool(int ancho, int alto, std::uint32_t formato, int minimo = 4) const;
  // Null when `limite` buffers are already out, or memory is short. Tagged.
  std::shared_ptr<plataforma::BufferPixeles> sacarBuffer(plataforma::PoolBuffers& pool, int limite = 16) const;
  void marcarColorimetria(plataforma::BufferPixeles& buffer) const;
  // Synchronous render of the (0, 0, w, h) part of the picture.
  virtual bool renderizar(const plataforma::Imagen& imagen, plataforma::BufferPixeles& buffer) const;
  // An NV12 frame from an already rendered BGRA frame of the same size,
  // reading the BGRA bytes once; false when formats or sizes do not match.
  virtual bool convertir(const plataforma::BufferPixeles& bgra, plataforma::BufferPixeles& nv12) const;
  // Both at once: the BGRA frame of renderizar and its conversion, each part
  // converted while it is still in the cache.
  virtual bool renderizarYConvertir(const plataforma::Imagen& imagen, plataforma::BufferPixeles& bgra,
                                    plataforma::BufferPixeles& nv12) const;
  std::expected<void, std::string> guardarPNG(const plataforma::Imagen& imagen, const std::string& ruta,
                                              const std::optional<plataforma::Rect>& rect = std::nullopt) const;

 private:
  plataforma::OpcionesRender contexto_;
  plataforma::Colorimetria espacioColor_;
  plataforma::Colorimetria espacioLineal_;
};

}  // namespace travia
