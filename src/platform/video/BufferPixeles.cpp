/*
 * Lays out and owns picture memory, BGRA in one plane and NV12 in two. calcularDisposicion works
 * out row steps, plane offsets and total size, and each factory goes through it: crearUnico
 * allocates what it asks for, while the two wrapping functions use it to check the dimensions and
 * then keep the caller's own step. What a factory stores decides how the destructor releases the
 * memory: a set soltar_ is called, a nonzero reservados_ means unmapping, and otherwise the memory
 * goes back to the heap.
 */
#include "platform/video/BufferPixeles.h"

#include <cstdlib>
#include <new>

#include "platform/video/MemoriaSinHerencia.h"

namespace travia::plataforma {

// Checks a raw number before it is used as a FormatoPixel; a code that is neither of the two, such
// as 0, gives an empty optional.
std::optional<FormatoPixel> formatoPixelDesdeCodigo(std::uint32_t codigo) {
  switch (codigo) {
    case static_cast<std::uint32_t>(FormatoPixel::bgra): return FormatoPixel::bgra;
    case static_cast<std::uint32_t>(FormatoPixel::nv12): return FormatoPixel::nv12;
    default: return std::nullopt;
  }
}

// Anything that is not bgra is treated as NV12 here, in colorimetriaPorDefecto and in
// calcularDisposicion, so a new format needs its own case in each.
std::string_view nombreFormatoPixel(FormatoPixel formato) {
  return formato == FormatoPixel::bgra ? "BGRA" : "NV12";
}

Colorimetria colorimetriaPorDefecto(FormatoPixel formato) {
  if (formato == FormatoPixel::bgra) {
    return {PrimariosColor::bt709, TransferenciaColor::srgb, MatrizColor::rgb, RangoColor::completo};
  }
  return {PrimariosColor::bt709, TransferenciaColor::bt709, MatrizColor::bt709, RangoColor::video};
}

namespace {

// Rounds up to a multiple of 64 by adding 63 and dividing: 136 becomes 199, which holds 3 whole
// blocks, so r is 192. A value of 128 stays 128. When the addition would wrap, r is left alone.
bool alinear(std::size_t v, std::size_t& r) {
  std::size_t s = 0;
  if (__builtin_add_overflow(v, BufferPixeles::kAlineacion - 1, &s)) return false;
  r = s / BufferPixeles::kAlineacion * BufferPixeles::kAlineacion;
  return true;
}

// Since the step is a multiple of kAlineacion, so is the total. The plane that follows therefore
// starts aligned, and std::aligned_alloc gets a size that is a multiple of its alignment.
bool medirPlano(std::size_t bytesFila, std::size_t filas, std::size_t& paso, std::size_t& total) {
  if (!alinear(bytesFila, paso)) return false;
  return !__builtin_mul_overflow(paso, filas, &total);
}

}  // namespace

bool BufferPixeles::calcularDisposicion(int ancho, int alto, FormatoPixel formato,
                                        std::array<std::size_t, 2>& paso,
                                        std::array<std::size_t, 2>& desplazamiento,
                                        std::size_t& bytes) {
  // Comes before the casts, which would turn a negative side into a huge unsigned size.
  if (ancho <= 0 || alto <= 0 || ancho > kLadoMaximo || alto > kLadoMaximo) return false;
  const auto w = static_cast<std::size_t>(ancho);
  const auto h = static_cast<std::size_t>(alto);
  std::size_t t0 = 0;
  std::size_t t1 = 0;
  // The outputs are written from here on, even if a later step returns false, so callers may use
  // them only after true.
  paso = {0, 0};
  desplazamiento = {0, 0};
  if (formato == FormatoPixel::bgra) {
    std::size_t fila = 0;
    if (__builtin_mul_overflow(w, std::size_t{4}, &fila)) return false;
    if (!medirPlano(fila, h, paso[0], t0)) return false;
  } else {
    // Chroma rounds up so odd sizes keep their last column and row.
    if (!medirPlano(w, h, paso[0], t0)) return false;
    // A chroma row holds one Cb, Cr pair for every two columns. For 35 by 19, luma takes 64 * 19 =
    // 1216 bytes; chroma has 36 bytes padded to 64 in 10 rows, 640 bytes. Plane 1 starts at 1216
    // and the total is 1856.
    if (!medirPlano((w + 1) / 2 * 2, (h + 1) / 2, paso[1], t1)) return false;
    desplazamiento[1] = t0;
  }
  return !__builtin_add_overflow(t0, t1, &bytes);
}

std::shared_ptr<BufferPixeles> BufferPixeles::crear(int ancho, int alto, FormatoPixel formato) {
  return crearUnico(ancho, alto, formato);
}

std::unique_ptr<BufferPixeles> BufferPixeles::crearUnico(int ancho, int alto, FormatoPixel formato, Memoria tipo) {
  std::array<std::size_t, 2> paso{};
  std::array<std::size_t, 2> desp{};
  std::size_t bytes = 0;
  if (!calcularDisposicion(ancho, alto, formato, paso, desp, bytes)) return nullptr;
  const bool propia = tipo == Memoria::sinHerencia;
  // A mapping starts on a page, which is on kAlineacion.
  void* memoria = propia ? reservarSinHerencia(bytes) : std::aligned_alloc(kAlineacion, bytes);
  if (memoria == nullptr) return nullptr;
  std::unique_ptr<BufferPixeles> b(new (std::nothrow) BufferPixeles());
  // Nothing owns the memory until datos_ is set, so it has to be given back here, by the same
  // route it came from.
  if (!b) {
    if (propia) {
      liberarSinHerencia(memoria, bytes);
    } else {
      std::free(memoria);
    }
    return nullptr;
  }
  // The destructor needs the length to unmap. Left at 0, it would send the memory to std::free.
  if (propia) b->reservados_ = bytes;
  b->ancho_ = ancho;
  b->alto_ = alto;
  b->formato_ = formato;
  b->paso_ = paso;
  b->desplazamiento_ = desp;
  b->bytes_ = bytes;
  b->datos_ = static_cast<std::uint8_t*>(memoria);
  b->colorimetria_ = colorimetriaPorDefecto(formato);
  return b;
}

std::shared_ptr<BufferPixeles> BufferPixeles::envolverBGRA(int ancho, int alto, std::size_t paso,
                                                           std::uint8_t* datos, std::function<void()> soltar) {
  std::array<std::size_t, 2> minimo{};
  std::array<std::size_t, 2> desp{};
  std::size_t bytes = 0;
  if (datos == nullptr || !calcularDisposicion(ancho, alto, FormatoPixel::bgra, minimo, desp, bytes)) return nullptr;
  // The step must hold a whole row and be a multiple of 64: a width of 100 needs 400 bytes, so the
  // smallest step accepted is 448.
  if (paso < static_cast<std::size_t>(ancho) * 4 || paso % kAlineacion != 0 ||
      reinterpret_cast<std::uintptr_t>(datos) % kAlineacion != 0) {
    return nullptr;
  }
  std::shared_ptr<BufferPixeles> b(new (std::nothrow) BufferPixeles());
  if (!b) return nullptr;
  b->ancho_ = ancho;
  b->alto_ = alto;
  b->formato_ = FormatoPixel::bgra;
  b->paso_ = {paso, 0};
  b->bytes_ = paso * static_cast<std::size_t>(alto);
  b->datos_ = datos;
  // From here on the destructor will call soltar. The null returns above do not call it, so after
  // one of them the memory is still the caller's to release.
  b->soltar_ = std::move(soltar);
  b->colorimetria_ = colorimetriaPorDefecto(FormatoPixel::bgra);
  return b;
}

std::shared_ptr<BufferPixeles> BufferPixeles::envolverNV12(int ancho, int alto, std::size_t paso, std::uint8_t* datos,
                                                           std::size_t bytes, std::function<void()> soltar) {
  std::array<std::size_t, 2> minimo{};
  std::array<std::size_t, 2> desp{};
  std::size_t propios = 0;
  if (datos == nullptr || !calcularDisposicion(ancho, alto, FormatoPixel::nv12, minimo, desp, propios)) return nullptr;
  // With an odd width the chroma row is longer than the luma row, 642 bytes for 641 pixels, and
  // the shared step has to fit the longer one.
  const std::size_t filaCroma = (static_cast<std::size_t>(ancho) + 1) / 2 * 2;
  // total first holds the chroma bytes and then gains luma. For 641 by 481 at a step of 704, luma
  // is 338624 and chroma 704 * 241 = 169664, so the memory must hold at least 508288 bytes.
  std::size_t luma = 0;
  std::size_t total = 0;
  if (paso < filaCroma || paso % kAlineacion != 0 || reinterpret_cast<std::uintptr_t>(datos) % kAlineacion != 0 ||
      __builtin_mul_overflow(paso, static_cast<std::size_t>(alto), &luma) ||
      __builtin_mul_overflow(paso, static_cast<std::size_t>(alto + 1) / 2, &total) ||
      __builtin_add_overflow(total, luma, &total) || total > bytes) {
    return nullptr;
  }
  std::shared_ptr<BufferPixeles> b(new (std::nothrow) BufferPixeles());
  if (!b) return nullptr;
  b->ancho_ = ancho;
  b->alto_ = alto;
  b->formato_ = FormatoPixel::nv12;
  b->paso_ = {paso, paso};
  // Chroma starts where the caller's step puts it, not at the offset in desp, which assumes the
  // smallest step.
  b->desplazamiento_ = {0, luma};
  b->bytes_ = total;
  b->datos_ = datos;
  b->soltar_ = std::move(soltar);
  b->colorimetria_ = colorimetriaPorDefecto(FormatoPixel::nv12);
  return b;
}

BufferPixeles::~BufferPixeles() {
  // Destructors are noexcept by default, so an exception escaping soltar_ would end the program.
  if (soltar_) {
    soltar_();
  } else if (reservados_ > 0) {
    liberarSinHerencia(datos_, reservados_);
  } else {
    std::free(datos_);
  }
}

}  // namespace travia::plataforma
