/*
 * Draws pictures into pixel buffers, tags those buffers with their colours, and implements the
 * recursive lock the compositor shares. A caller makes a pool with crearPool, takes tagged buffers
 * from it with sacarBuffer and fills them with the render or convert calls, which run with the
 * worker pool kept in contexto_. The lock pairs its mutex with a per-thread count, which is how a
 * thread can ask whether it holds it.
 */
#include "compositor/MotorGraficoComposicion.h"

namespace travia {

std::uint32_t tipoCV(FormatoPixelComposicion formato) {
  return static_cast<std::uint32_t>(formato == FormatoPixelComposicion::bgra ? plataforma::FormatoPixel::bgra
                                                                             : plataforma::FormatoPixel::nv12);
}

namespace {
// How deep the calling thread holds the one compositor lock.
thread_local int profundidadCerrojo = 0;
}  // namespace

void CerrojoComposicion::lock() {
  mutex_.lock();
  ++profundidadCerrojo;
}

bool CerrojoComposicion::try_lock() {
  // A failed try leaves the count alone, since no unlock will follow to lower it.
  if (!mutex_.try_lock()) return false;
  ++profundidadCerrojo;
  return true;
}

void CerrojoComposicion::unlock() {
  // Undoes one lock: a thread that locked twice goes from 2 to 1 and still counts as the holder.
  --profundidadCerrojo;
  mutex_.unlock();
}

// Reads the calling thread's own count, so it needs no lock. That count belongs to the thread and
// not to the object, so a second CerrojoComposicion would share it.
bool CerrojoComposicion::retenidoPorEsteHilo() const { return profundidadCerrojo > 0; }

CerrojoComposicion& cerrojoComposicion() {
  static CerrojoComposicion cerrojo;
  return cerrojo;
}

std::shared_ptr<MotorGraficoComposicion> MotorGraficoComposicion::compartido() {
  static const std::shared_ptr<MotorGraficoComposicion> motor = std::make_shared<MotorGraficoComposicion>();
  return motor;
}

MotorGraficoComposicion::MotorGraficoComposicion(plataforma::PoolTrabajadores* dispositivo)
    : espacioColor_{plataforma::PrimariosColor::bt709, plataforma::TransferenciaColor::srgb,
                    plataforma::MatrizColor::rgb, plataforma::RangoColor::completo},
      espacioLineal_{plataforma::PrimariosColor::bt709, plataforma::TransferenciaColor::lineal,
                     plataforma::MatrizColor::rgb, plataforma::RangoColor::completo} {
  // Kept as a bare pointer, so a pool passed in must outlive this engine.
  contexto_.pool = dispositivo != nullptr ? dispositivo : &plataforma::PoolTrabajadores::compartido();
}

std::shared_ptr<plataforma::PoolBuffers> MotorGraficoComposicion::crearPool(int ancho, int alto, std::uint32_t formato,
                                                                            int minimo) const {
  const auto f = plataforma::formatoPixelDesdeCodigo(formato);
  if (!f) return nullptr;
  return plataforma::PoolBuffers::crear(ancho, alto, *f, minimo);
}

std::shared_ptr<plataforma::BufferPixeles> MotorGraficoComposicion::sacarBuffer(plataforma::PoolBuffers& pool,
                                                                                int limite) const {
  auto b = pool.sacar(limite);
  // Tagged at each taking, so a reused buffer gets its tags again.
  if (b) marcarColorimetria(*b);
  return b;
}

void MotorGraficoComposicion::marcarColorimetria(plataforma::BufferPixeles& buffer) const {
  plataforma::Colorimetria c = buffer.colorimetria();
  c.primarios = plataforma::PrimariosColor::bt709;
  // BGRA copies its tags from espacioColor_ and so follows the working space; the other branch is
  // fixed to 709.
  if (buffer.formato() == plataforma::FormatoPixel::bgra) {
    c.transferencia = espacioColor_.transferencia;
    c.matriz = espacioColor_.matriz;
    c.rango = espacioColor_.rango;
  } else {
    c.matriz = plataforma::MatrizColor::bt709;
    c.transferencia = plataforma::TransferenciaColor::bt709;
    c.rango = plataforma::RangoColor::video;  // '420v'
  }
  buffer.marcar(c);
}

bool MotorGraficoComposicion::renderizar(const plataforma::Imagen& imagen, plataforma::BufferPixeles& buffer) const {
  return plataforma::renderizar(imagen.recortada(plataforma::Rect(0, 0, buffer.ancho(), buffer.alto())), buffer,
                                contexto_);
}

bool MotorGraficoComposicion::renderizarYConvertir(const plataforma::Imagen& imagen, plataforma::BufferPixeles& bgra,
                                                   plataforma::BufferPixeles& nv12) const {
  // The crop comes from the BGRA buffer alone; the size of nv12 plays no part in it.
  return plataforma::renderizarYConvertir(imagen.recortada(plataforma::Rect(0, 0, bgra.ancho(), bgra.alto())), bgra,
                                          nv12, contexto_);
}

bool MotorGraficoComposicion::convertir(const plataforma::BufferPixeles& bgra, plataforma::BufferPixeles& nv12) const {
  return plataforma::convertirBGRAaNV12(bgra, nv12, contexto_);
}

std::expected<void, std::string> MotorGraficoComposicion::guardarPNG(
    const plataforma::Imagen& imagen, const std::string& ruta, const std::optional<plataforma::Rect>& rect) const {
  return plataforma::guardarPNG(imagen, ruta, rect);
}

}  // namespace travia
