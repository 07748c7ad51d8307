#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace travia::plataforma {

// Four-character codes as the capture and encoder paths know them, so a
// format can travel through settings and logs as the same number.
enum class FormatoPixel : std::uint32_t {
  bgra = 0x42475241u,  // 'BGRA': 32-bit B, G, R, A, premultiplied
  nv12 = 0x34323076u,  // '420v': bi-planar 4:2:0 Y'CbCr, video range
};

std::optional<FormatoPixel> formatoPixelDesdeCodigo(std::uint32_t codigo);
std::string_view nombreFormatoPixel(FormatoPixel formato);

enum class PrimariosColor : std::uint8_t { sinEspecificar, bt709, bt601 };
enum class TransferenciaColor : std::uint8_t { sinEspecificar, bt709, srgb, lineal };
enum class MatrizColor : std::uint8_t { sinEspecificar, rgb, bt709, bt601 };
enum class RangoColor : std::uint8_t { video, completo };

struct Colorimetria {
  PrimariosColor primarios = PrimariosColor::sinEspecificar;
  TransferenciaColor transferencia = TransferenciaColor::sinEspecificar;
  MatrizColor matriz = MatrizColor::sinEspecificar;
  RangoColor rango = RangoColor::completo;
  bool operator==(const Colorimetria&) const = default;
};

// The tags every buffer of the compositor carries: BGRA is sRGB on 709
// primaries; NV12 is 709 video range throughout, which is what the encoders
// signal in the stream.
Colorimetria colorimetriaPorDefecto(FormatoPixel formato);

// A picture in memory: one allocation, every plane and every row starting on
// a 64-byte boundary so vector loads never straddle cache lines. Shared as
// std::shared_ptr; a pooled buffer goes back to its pool when the last holder
// lets go, on whatever thread that happens.
// Thread: pixels and tags are written by the producer before it hands the
// buffer on; after that every holder only reads. Size queries: any thread.
class BufferPixeles {
 public:
  static constexpr std::size_t kAlineacion = 64;
  // Guards every size computation: larger requests are refused, never wrapped.
  static constexpr int kLadoMaximo = 16384;

  // Where the pixels live: `comun` on the heap; `sinHerencia` in memory of
  // their own that child processes do not inherit (MemoriaSinHerencia.h), for
  // buffers kept and written again and again, as a pool's are.
  enum class Memoria { comun, sinHerencia };

  // Null when the size is not positive, too large, or memory is short.
  static std::shared_ptr<BufferPixeles> crear(int ancho, int alto, FormatoPixel formato);
  static std::unique_ptr<BufferPixeles> crearUnico(int ancho, int alto, FormatoPixel formato,
                                                   Memoria memoria = Memoria::comun);
  // A BGRA picture in memory someone else owns (a shared-memory segment the
  // X server writes into): `soltar` runs when the last holder lets go, on
  // that holder's thread. Rows are `paso` bytes apart; the caller keeps them
  // on kAlineacion boundaries. Null when the size or the step is unusable.
  static std::shared_ptr<BufferPixeles> envolverBGRA(int ancho, int alto, std::size_t paso, std::uint8_t* datos,
                                                     std::function<void()> soltar);
  // The same for an NV12 picture whose chroma rows follow the luma rows at
  // the same step (what a camera driver writes); `bytes` is what the memory
  // holds. Null when the size, the step or the bytes do not fit.
  static std::shared_ptr<BufferPixeles> envolverNV12(int ancho, int alto, std::size_t paso, std::uint8_t* datos,
                                                     std::size_t bytes, std::function<void()> soltar);

  ~BufferPixeles();
  BufferPixeles(const BufferPixeles&) = delete;
  BufferPixeles& operator=(const BufferPixeles&) = delete;

  int ancho() const noexcept { return ancho_; }
  int alto() const noexcept { return alto_; }
  FormatoPixel formato() const noexcept { return formato_; }
  int planos() const noexcept { return formato_ == FormatoPixel::nv12 ? 2 : 1; }
  // Plane 0 is BGRA or luma; plane 1 of NV12 holds interleaved Cb, Cr.
  std::uint8_t* plano(int i) noexcept { return datos_ + desplazamiento_[i]; }
  const std::uint8_t* plano(int i) const noexcept { return datos_ + desplazamiento_[i]; }
  std::size_t paso(int i) const noexcept { return paso_[i]; }
  int altoPlano(int i) const noexcept { return i == 0 ? alto_ : (alto_ + 1) / 2; }
  std::uint8_t* datos() noexcept { return datos_; }
  std::size_t bytes() const noexcept { return bytes_; }

  const Colorimetria& colorimetria() const noexcept { return colorimetria_; }
  void marcar(const Colorimetria& c) noexcept { colorimetria_ = c; }

  // Sizes checked without overflow: false when the result does not fit.
  static bool calcularDisposicion(int ancho, int alto, FormatoPixel formato,
                                  std::array<std::size_t, 2>& paso,
                                  std::array<std::size_t, 2>& desplazamiento, std::size_t& bytes);

 private:
  BufferPixeles() = default;

  int ancho_ = 0;
  int alto_ = 0;
  FormatoPixel formato_ = FormatoPixel::bgra;
  std::array<std::size_t, 2> paso_{};
  std::array<std::size_t, 2> desplazamiento_{};
  std::size_t bytes_ = 0;
  std::uint8_t* datos_ = nullptr;
  std::function<void()> soltar_;  // set for wrapped memory, which is not ours to free
  std::size_t reservados_ = 0;    // bytes of a mapping of our own; 0 for the heap
  Colorimetria colorimetria_{};
};

}  // namespace travia::plataforma
