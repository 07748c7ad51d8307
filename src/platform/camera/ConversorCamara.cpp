/*
 * Turns a raw camera frame into an NV12 pixel buffer, or null when the frame cannot be used.
 * convertir checks the dimensions and chooses by pixel code: NV12 is lent or copied, YUYV and YU12
 * are described to an AVFrame and converted, and MJPEG is decoded first. The frame's release
 * callback runs once its bytes have been read, except when the memory is lent and the buffer takes
 * the callback along. The decoder, packet and AVFrame are reused between calls without a lock, so
 * calls on one object must not overlap.
 */
#include "platform/camera/ConversorCamara.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/player/ConversorCuadros.h"


namespace travia::plataforma {

namespace {

// Gives the device memory back when the conversion is done with it, whichever
// way it leaves.
struct Devolucion {
  // May be empty. A copy of this struct would call it a second time, so each use is a single local
  // that takes the callback by move.
  std::function<void()> soltar;
  ~Devolucion() {
    if (soltar) soltar();
  }
};

// Bytes a packed frame needs: nullopt when they overflow.
std::optional<std::size_t> bytesNecesarios(std::size_t paso, int alto, int filasExtra) {
  // For 1920 x 1080 NV12 with a step of 1920, 1080 + 540 rows need 3110400 bytes. Heights must be
  // positive, as convertir ensures, since a negative one would become huge in the cast.
  std::size_t total = 0;
  if (__builtin_mul_overflow(paso, static_cast<std::size_t>(alto) + static_cast<std::size_t>(filasExtra), &total))
    return std::nullopt;
  return total;
}

// UVC devices describe their YCbCr as 601, limited range, unless told
// otherwise; nothing here tells otherwise.
Colorimetria colorimetriaCamara() {
  Colorimetria c = colorimetriaPorDefecto(FormatoPixel::nv12);
  c.matriz = MatrizColor::bt601;
  c.rango = RangoColor::video;
  return c;
}

}  // namespace

ConversorCamara::ConversorCamara() : conversor_(std::make_unique<ConversorCuadros>()) {}

ConversorCamara::~ConversorCamara() = default;

std::shared_ptr<BufferPixeles> ConversorCamara::convertir(CuadroCrudoCamara crudo, bool prestar) {
  if (crudo.datos == nullptr || crudo.ancho <= 0 || crudo.alto <= 0 || crudo.ancho > BufferPixeles::kLadoMaximo ||
      crudo.alto > BufferPixeles::kLadoMaximo) {
    // A rejected frame must still give its memory back.
    Devolucion d{std::move(crudo.soltar)};
    return nullptr;
  }
  switch (static_cast<CodigoCamara>(crudo.codigo)) {
    case CodigoCamara::nv12: {
      // A step of 0 means rows without gaps; it is settled here because both lending and copying
      // need the real value.
      if (crudo.paso == 0) crudo.paso = static_cast<std::size_t>(crudo.ancho);
      if (prestar) {
        // The driver's own memory goes to the compositor; the frame returns to
        // the driver when the last picture made from it is gone.
        auto prestado = BufferPixeles::envolverNV12(crudo.ancho, crudo.alto, crudo.paso, crudo.datos, crudo.bytes,
                                                   crudo.soltar);
        // envolverNV12 was given a copy of the callback, so when it returns null the frame still
        // has its own and falls through to the copy.
        if (prestado) {
          prestado->marcar(colorimetriaCamara());
          return prestado;
        }
      }
      // Moving out the callback leaves the pointer and sizes in crudo usable. The destructor runs
      // after the returned buffer has been built, so the bytes stay available during the copy.
      Devolucion d{std::move(crudo.soltar)};
      return copiarNV12(crudo);
    }
    case CodigoCamara::yuyv:
    case CodigoCamara::yu12: {
      Devolucion d{std::move(crudo.soltar)};
      return desdeEmpaquetado(crudo);
    }
    case CodigoCamara::mjpeg: {
      Devolucion d{std::move(crudo.soltar)};
      return desdeJPEG(crudo);
    }
  }
  // Codes without a case end here, with the memory given back and no picture.
  Devolucion d{std::move(crudo.soltar)};
  return nullptr;
}

std::shared_ptr<BufferPixeles> ConversorCamara::copiarNV12(const CuadroCrudoCamara& c) {
  const auto necesarios = bytesNecesarios(c.paso, c.alto, (c.alto + 1) / 2);
  // A chroma row holds U and V in pairs, so an odd width rounds up: 641 pixels need 642 bytes.
  // Both the step and the total are checked before any byte is read.
  if (c.paso < (static_cast<std::size_t>(c.ancho) + 1) / 2 * 2 || !necesarios || *necesarios > c.bytes) return nullptr;
  auto buffer = BufferPixeles::crear(c.ancho, c.alto, FormatoPixel::nv12);
  if (!buffer) return nullptr;
  // Chroma starts after whole luma rows, counted by step and not by width.
  const std::uint8_t* croma = c.datos + c.paso * static_cast<std::size_t>(c.alto);
  for (int plano = 0; plano < 2; ++plano) {
    const std::uint8_t* origen = plano == 0 ? c.datos : croma;
    const std::size_t fila = plano == 0 ? static_cast<std::size_t>(c.ancho) : (static_cast<std::size_t>(c.ancho) + 1) / 2 * 2;
    // Source and destination may pad their rows differently, so each row is placed by its own step
    // and only the picture bytes are copied.
    for (int y = 0; y < buffer->altoPlano(plano); ++y)
      std::memcpy(buffer->plano(plano) + static_cast<std::size_t>(y) * buffer->paso(plano),
                  origen + static_cast<std::size_t>(y) * c.paso, fila);
  }
  buffer->marcar(colorimetriaCamara());
  return buffer;
}

std::shared_ptr<BufferPixeles> ConversorCamara::desdeEmpaquetado(const CuadroCrudoCamara& c) {
  if (!marco_) marco_.reset(av_frame_alloc());
  if (!marco_) return nullptr;
  // desdeJPEG uses the same frame, so whatever an earlier call left in it is dropped first.
  av_frame_unref(marco_.get());
  const bool yuyv = c.codigo == static_cast<std::uint32_t>(CodigoCamara::yuyv);
  // YUYV packs two bytes per pixel, YU12 luma one: a width of 640 needs 1280 or 640 bytes per row.
  const std::size_t minimo = yuyv ? static_cast<std::size_t>(c.ancho) * 2 : static_cast<std::size_t>(c.ancho);
  const std::size_t paso = c.paso == 0 ? minimo : c.paso;
  // The upper bound is there because linesize is an int.
  if (paso < minimo || paso > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  // The two YU12 chroma planes, at half the step each, take as much as half the height in full
  // rows: for 640 x 480, 2 x 320 x 240 = 640 x 240.
  const auto necesarios = bytesNecesarios(paso, c.alto, yuyv ? 0 : (c.alto + 1) / 2);
  if (!necesarios || *necesarios > c.bytes) return nullptr;
  marco_->width = c.ancho;
  marco_->height = c.alto;
  marco_->format = yuyv ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUV420P;
  // BT470BG is FFmpeg's name for a 601 matrix and MPEG its limited range, matching
  // colorimetriaCamara.
  marco_->colorspace = AVCOL_SPC_BT470BG;
  marco_->color_range = AVCOL_RANGE_MPEG;
  // Points straight at the device memory with no AVBufferRef behind it, so the conversion has to
  // finish before that memory is given back.
  marco_->data[0] = c.datos;
  marco_->linesize[0] = static_cast<int>(paso);
  if (!yuyv) {
    // YU12 from the conversion library: the two chroma planes follow at half the step.
    const std::size_t luma = paso * static_cast<std::size_t>(c.alto);
    const std::size_t pasoCroma = paso / 2;
    marco_->data[1] = c.datos + luma;
    marco_->data[2] = c.datos + luma + pasoCroma * static_cast<std::size_t>((c.alto + 1) / 2);
    marco_->linesize[1] = marco_->linesize[2] = static_cast<int>(pasoCroma);
  }
  auto buffer = conversor_->convertir(marco_.get(), FormatoCuadro::nv12, false);
  // The frame outlives the device memory, so the borrowed pointers are cleared before convertir
  // gives that memory back.
  std::memset(marco_->data, 0, sizeof(marco_->data));
  return buffer;
}

std::shared_ptr<BufferPixeles> ConversorCamara::desdeJPEG(const CuadroCrudoCamara& c) {
  // av_new_packet takes an int and adds the padding to it, so the limit leaves room for both.
  if (c.bytes == 0 || c.bytes > static_cast<std::size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
  if (!decodificador_) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return nullptr;
    PunteroAV<AVCodecContext> contexto(avcodec_alloc_context3(codec));
    if (!contexto || avcodec_open2(contexto.get(), codec, nullptr) < 0) return nullptr;
    // Stored only once it has opened, so a failed attempt is made again at the next frame.
    decodificador_ = std::move(contexto);
  }
  if (!paquete_) paquete_.reset(av_packet_alloc());
  if (!marco_) marco_.reset(av_frame_alloc());
  if (!paquete_ || !marco_) return nullptr;
  av_packet_unref(paquete_.get());
  // Device memory carries no decoder padding: the packet gets its own copy.
  if (av_new_packet(paquete_.get(), static_cast<int>(c.bytes)) < 0) return nullptr;
  std::memcpy(paquete_->data, c.datos, c.bytes);
  if (avcodec_send_packet(decodificador_.get(), paquete_.get()) < 0) {
    // Drops what the decoder holds after an error, so that one bad picture does not affect the
    // next.
    avcodec_flush_buffers(decodificador_.get());
    return nullptr;
  }
  av_frame_unref(marco_.get());
  // One packet should give one picture at once; any negative result, EAGAIN included, gives up
  // this frame.
  if (avcodec_receive_frame(decodificador_.get(), marco_.get()) < 0) {
    avcodec_flush_buffers(decodificador_.get());
    return nullptr;
  }
  // Some cameras send a damaged frame now and then; a picture of another size
  // than the stream's is one.
  if (marco_->width != c.ancho || marco_->height != c.alto || (marco_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    av_frame_unref(marco_.get());
    return nullptr;
  }
  // The decoder has filled in the format and colour fields, so none are set here as they are for
  // packed frames.
  auto buffer = conversor_->convertir(marco_.get(), FormatoCuadro::nv12, false);
  av_frame_unref(marco_.get());
  return buffer;
}

}  // namespace travia::plataforma
