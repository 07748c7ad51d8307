#include "compositor/MotorGraficoComposicion.h"

namespace travia {

using namespace plataforma;

std::uint32_t tipoCV(FormatoPixelComposicion formato) {
  return static_cast<std::uint32_t>(formato == FormatoPixelComposicion::bgra ? FormatoPixel::bgra : FormatoPixel::nv12);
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
  if (!mutex_.try_lock()) return false;
  ++profundidadCerrojo;
  return true;
}

void CerrojoComposicion::unlock() {
  --profundidadCerrojo;
  mutex_.unlock();
}

bool CerrojoComposicion::retenidoPorEsteHilo() const { return profundidadCerrojo > 0; }

CerrojoComposicion& cerrojoComposicion() {
  static CerrojoComposicion cerrojo;
  return cerrojo;
}

std::shared_ptr<MotorGraficoComposicion> MotorGraficoComposicion::compartido() {
  static const std::shared_ptr<MotorGraficoComposicion> motor = std::make_shared<MotorGraficoComposicion>();
  return motor;
}

MotorGraficoComposicion::MotorGraficoComposicion(PoolTrabajadores* dispositivo)
    : espacioColor_{PrimariosColor::bt709, TransferenciaColor::srgb, MatrizColor::rgb, RangoColor::completo},
      espacioLineal_{PrimariosColor::bt709, TransferenciaColor::lineal, MatrizColor::rgb, RangoColor::completo} {
  contexto_.pool = dispositivo != nullptr ? dispositivo : &PoolTrabajadores::compartido();
}

std::shared_ptr<PoolBuffers> MotorGraficoComposicion::crearPool(int ancho, int alto, std::uint32_t formato,
                                                                int minimo) const {
  const auto f = formatoPixelDesdeCodigo(formato);
  if (!f) return nullptr;
  return PoolBuffers::crear(ancho, alto, *f, minimo);
}

std::shared_ptr<BufferPixeles> MotorGraficoComposicion::sacarBuffer(PoolBuffers& pool, int limite) const {
  auto b = pool.sacar(limite);
  if (b) marcarColorimetria(*b);
  return b;
}

void MotorGraficoComposicion::marcarColorimetria(BufferPixeles& buffer) const {
  Colorimetria c = buffer.colorimetria();
  c.primarios = PrimariosColor::bt709;
  if (buffer.formato() == FormatoPixel::bgra) {
    c.transferencia = espacioColor_.transferencia;
    c.matriz = espacioColor_.matriz;
    c.rango = espacioColor_.rango;
  } else {
    c.matriz = MatrizColor::bt709;
    c.transferencia = TransferenciaColor::bt709;
    c.rango = RangoColor::video;  // '420v'
  }
  buffer.marcar(c);
}

bool MotorGraficoComposicion::renderizar(const Imagen& imagen, BufferPixeles& buffer) const {
  return plataforma::renderizar(imagen.recortada(Rect(0, 0, buffer.ancho(), buffer.alto())), buffer, contexto_);
}

bool MotorGraficoComposicion::renderizarYConvertir(const Imagen& imagen, BufferPixeles& bgra, BufferPixeles& nv12) const {
  return plataforma::renderizarYConvertir(imagen.recortada(Rect(0, 0, bgra.ancho(), bgra.alto())), bgra, nv12, contexto_);
}

bool MotorGraficoComposicion::convertir(const BufferPixeles& bgra, BufferPixeles& nv12) const {
  return plataforma::convertirBGRAaNV12(bgra, nv12, contexto_);
}

std::expected<void, std::string> MotorGraficoComposicion::guardarPNG(const Imagen& imagen, const std::string& ruta,
                                                                     const std::optional<Rect>& rect) const {
  return plataforma::guardarPNG(imagen, ruta, rect);
}

}  // namespace travia
