/*
 * Opens a media file or URL with FFmpeg and delivers compressed packets, converted video frames
 * and planar float audio, timed in seconds from the start of the media. After abrir has chosen the
 * streams and opened their decoders, the caller repeats leerPaquete, enviar and then recibirCuadro
 * or recibirAudio until these return nothing; siguienteCuadro runs that loop itself for video
 * alone. The methods share one Estado, which holds the demuxer, the decoders, the time origin and
 * the loop offset. Blocking calls are cut short through Interrupcion, and the log lines captured
 * on the calling thread help clasificar to name the cause of a failure.
 */
#include "platform/player/LectorMedios.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "platform/clock/RelojHost.h"
#include "platform/player/ConversorCuadros.h"
#include "platform/video/PunterosAV.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace travia::plataforma {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// More channels than any real layout; a header that claims more is refused.
constexpr int kCanalesMaximos = 64;

// The libraries report the reason of a failed open (an untrusted
// certificate, a protocol off the whitelist) only as a log line, on the thread
// that made the call; each thread keeps its own last error lines while it
// opens or reads.
thread_local std::string* tCaptura = nullptr;

// Runs on whichever thread logs, and captures only if that thread has a CapturaRegistro in scope.
// The argument list is copied because formatting consumes it and the default callback still needs
// the original.
void registrarLinea(void* avcl, int nivel, const char* formato, va_list argumentos) {
  // The size is tested before appending, so the text can pass 1024 by one line: 1023 characters
  // plus at most 511 more.
  if (tCaptura != nullptr && nivel <= AV_LOG_ERROR && tCaptura->size() < 1024) {
    va_list copia;
    va_copy(copia, argumentos);
    char linea[512];
    int prefijo = 0;
    av_log_format_line2(avcl, nivel, formato, copia, linea, sizeof(linea), &prefijo);
    va_end(copia);
    tCaptura->append(linea);
  }
  av_log_default_callback(avcl, nivel, formato, argumentos);
}

// The log callback is global to the process, so it is installed once however many readers are
// opened.
void instalarRegistro() {
  static std::once_flag unaVez;
  std::call_once(unaVez, [] { av_log_set_callback(registrarLinea); });
}

// Directs this thread's error lines into a string for the life of the object. The previous target
// is restored at the end, so scopes may nest; the string must outlive the object.
class CapturaRegistro {
 public:
  explicit CapturaRegistro(std::string& destino) : anterior_(tCaptura) {
    destino.clear();
    tCaptura = &destino;
  }
  ~CapturaRegistro() { tCaptura = anterior_; }
  CapturaRegistro(const CapturaRegistro&) = delete;
  CapturaRegistro& operator=(const CapturaRegistro&) = delete;

 private:
  std::string* anterior_;
};

std::string textoError(int codigo) {
  char texto[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codigo, texto, sizeof(texto));
  return texto;
}

bool contiene(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

}  // namespace

// Named rather than file-local: the reader's state holds it.
namespace lectorMedios {

// Deadline and cancellation, checked by the libraries while they block.
struct Interrupcion {
  std::shared_ptr<CancelacionMedios> cancelacion;
  std::atomic<std::uint64_t> plazoNs{0};
  std::atomic<bool> vencido{false};

  // FFmpeg polls this during blocking input and output, and a nonzero result aborts the call. A
  // deadline of 0 means no time limit, but cancellation still applies.
  static int comprobar(void* opaco) {
    auto* yo = static_cast<Interrupcion*>(opaco);
    if (yo->cancelacion && yo->cancelacion->cancelada()) return 1;
    const std::uint64_t plazo = yo->plazoNs.load(std::memory_order_relaxed);
    if (plazo != 0 && ahoraNs() > plazo) {
      // The aborted call's own error code does not tell a timeout from a cancellation, so the flag
      // records it for clasificar.
      yo->vencido.store(true, std::memory_order_relaxed);
      return 1;
    }
    return 0;
  }
};

}  // namespace lectorMedios

// Times are in seconds from the start of the media, and NaN marks an unknown one.
struct PaqueteMedios::Datos {
  PunteroAV<AVPacket> paquete;
  bool video = false;
  double pts = kNaN;
  double fin = kNaN;
};

PaqueteMedios::PaqueteMedios() = default;
PaqueteMedios::~PaqueteMedios() = default;
PaqueteMedios::PaqueteMedios(PaqueteMedios&&) noexcept = default;
PaqueteMedios& PaqueteMedios::operator=(PaqueteMedios&&) noexcept = default;
// A packet without data, such as a default-constructed one, reports no video, NaN times and 0
// bytes.
bool PaqueteMedios::esVideo() const { return datos_ && datos_->video; }
double PaqueteMedios::pts() const { return datos_ ? datos_->pts : kNaN; }
double PaqueteMedios::fin() const { return datos_ ? datos_->fin : kNaN; }
int PaqueteMedios::bytes() const { return datos_ && datos_->paquete ? datos_->paquete->size : 0; }

struct LectorMedios::Estado {
  OrigenMedios origen;
  InfoMedios info;
  // The demuxer keeps a raw pointer to this member, so Estado must stay at one address. It is
  // declared before formato so that it is destroyed after it, as closing the input may still call
  // the callback.
  lectorMedios::Interrupcion interrupcion;
  EntradaAV formato;
  PunteroAV<AVCodecContext> video;
  PunteroAV<AVCodecContext> audio;
  // Scratch frame used by both recibirCuadro and recibirAudio, so those two must not run at the
  // same time.
  PunteroAV<AVFrame> marco;
  PunteroAV<SwrContext> remuestreo;
  int indiceVideo = -1;
  int indiceAudio = -1;
  // Container time of the media's start, seconds; found by the demuxing
  // thread, read by the decoding one.
  std::atomic<double> origenTiempo{kNaN};
  // End of the last audio chunk delivered, used as the time of a following chunk that has no
  // timestamp; NaN before the first chunk and after a seek.
  double siguienteAudio = kNaN;
  // Added to the times of what is read after a loop (volverAlInicio).
  double desplazamiento = 0;
  ConversorCuadros conversor;
  // Layout, sample format and rate the resampler was built for; recibirAudio compares each frame
  // with them.
  AVChannelLayout disposicionSwr{};
  int formatoSwr = -1;
  int frecuenciaSwr = 0;
  std::string registro;

  ~Estado() { av_channel_layout_uninit(&disposicionSwr); }

  void armarPlazo() {
    // `vencido` stays set: the input keeps the interruption as its error and
    // may only report it on a later read.
    interrupcion.plazoNs.store(origen.local ? 0 : ahoraNs() + nsDesdeSegundos(origen.limiteSegundos),
                               std::memory_order_relaxed);
  }

  // The order of the tests matters. Cancellation and timeout come first because the aborted call
  // returns a code that would otherwise fit a later case, and the log text comes before the codes
  // because it is more specific. What matches nothing is reported as an incompatible format.
  ErrorMedios clasificar(int codigo) const {
    const std::string detalle = registro.empty() ? textoError(codigo) : registro;
    if (interrupcion.cancelacion && interrupcion.cancelacion->cancelada())
      return {TipoErrorMedios::cancelado, detalle};
    if (interrupcion.vencido.load(std::memory_order_relaxed) || codigo == AVERROR(ETIMEDOUT))
      return {TipoErrorMedios::tiempoAgotado, detalle};
    // Leaving out the first letter matches both "Certificate" and "certificate".
    if (contiene(registro, "ertificate") || contiene(registro, "verif")) return {TipoErrorMedios::certificado, detalle};
    if (contiene(registro, "whitelist")) return {TipoErrorMedios::protocoloNoPermitido, detalle};
    if (codigo == AVERROR(ENOENT) && origen.local) return {TipoErrorMedios::noEncontrado, detalle};
    if (codigo == AVERROR(ECONNREFUSED) || codigo == AVERROR(ECONNRESET) || codigo == AVERROR(EHOSTUNREACH) ||
        codigo == AVERROR(ENETUNREACH) || codigo == AVERROR(EPIPE))
      return {TipoErrorMedios::conexion, detalle};
    // On a remote source, an input error or an early end is taken as a lost connection; on a local
    // one the same codes fall through to the format error.
    if (!origen.local && (codigo == AVERROR(EIO) || codigo == AVERROR_EOF))
      return {TipoErrorMedios::conexion, detalle};
    return {TipoErrorMedios::formatoNoCompatible, detalle};
  }

  // Converts a stream timestamp to seconds from the start of the media. With a base of 1/90000, ts
  // = 180000 is 2.0 s, and an origin of 1.4 s makes it 0.6. While the origin is unknown, the
  // container time is returned as it is.
  double segundos(std::int64_t ts, AVRational base) const {
    if (ts == AV_NOPTS_VALUE) return kNaN;
    const double s = static_cast<double>(ts) * av_q2d(base);
    const double o = origenTiempo.load(std::memory_order_relaxed);
    return std::isnan(o) ? s : s - o;
  }

  // On failure ctx is left null, which is how enviar, enviarFin and the recibir methods recognise
  // a track that cannot be decoded.
  bool abrirDecodificador(AVStream* flujo, PunteroAV<AVCodecContext>& ctx) {
    const AVCodec* codec = nullptr;
    // FFmpeg's own VP8/VP9 decoders drop the alpha layer WebM carries beside
    // each frame; libvpx decodes it.
    const AVDictionaryEntry* alfa = av_dict_get(flujo->metadata, "alpha_mode", nullptr, 0);
    if (alfa != nullptr && std::strcmp(alfa->value, "1") == 0) {
      if (flujo->codecpar->codec_id == AV_CODEC_ID_VP9) codec = avcodec_find_decoder_by_name("libvpx-vp9");
      if (flujo->codecpar->codec_id == AV_CODEC_ID_VP8) codec = avcodec_find_decoder_by_name("libvpx");
    }
    // Also reached when FFmpeg was built without libvpx: the video still plays through the default
    // decoder, but without its alpha.
    if (codec == nullptr) codec = avcodec_find_decoder(flujo->codecpar->codec_id);
    if (codec == nullptr) return false;
    ctx.reset(avcodec_alloc_context3(codec));
    if (ctx == nullptr || avcodec_parameters_to_context(ctx.get(), flujo->codecpar) < 0) {
      ctx.reset();
      return false;
    }
    // Lets the decoder interpret packet times, which stay in the stream's units.
    ctx->pkt_timebase = flujo->time_base;
    // Zero lets FFmpeg choose the number of threads.
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
      ctx.reset();
      return false;
    }
    return true;
  }

  void describirVideo(AVStream* flujo) {
    InfoVideoMedios v;
    v.ancho = flujo->codecpar->width;
    v.alto = flujo->codecpar->height;
    const auto* matriz = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(flujo, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matriz != nullptr) {
      const double angulo = av_display_rotation_get(matriz);
      // The angle is NaN when the matrix cannot be inverted; the rotation then keeps its default.
      if (std::isfinite(angulo)) {
        // The matrix turns counter-clockwise; showing it upright turns back.
        const long horario = std::lround(-angulo);
        // Brings the angle into 0..359 and then snaps it to the nearest quarter turn. An angle of
        // 90 gives -90, then 270, and (270 + 45) / 90 = 3 yields 270; 350 gives 395 / 90 = 4,
        // which wraps to 0.
        const long k = ((horario % 360) + 360) % 360;
        v.rotacion = static_cast<int>(((k + 45) / 90 % 4) * 90);
      }
    }
    const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(flujo->codecpar->format));
    const AVDictionaryEntry* alfa = av_dict_get(flujo->metadata, "alpha_mode", nullptr, 0);
    // The container tag is needed as well, because WebM carries alpha beside the picture and the
    // pixel format then shows none.
    v.alfa = (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) ||
             (alfa != nullptr && std::strcmp(alfa->value, "1") == 0);
    const AVRational tasa = flujo->avg_frame_rate.num > 0 ? flujo->avg_frame_rate : flujo->r_frame_rate;
    if (tasa.num > 0 && tasa.den > 0) v.fps = av_q2d(tasa);
    info.video = v;
  }
};

LectorMedios::LectorMedios(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}
LectorMedios::~LectorMedios() = default;

const InfoMedios& LectorMedios::info() const { return estado_->info; }
const OrigenMedios& LectorMedios::origen() const { return estado_->origen; }
const std::shared_ptr<CancelacionMedios>& LectorMedios::cancelacion() const {
  return estado_->interrupcion.cancelacion;
}

std::expected<std::unique_ptr<LectorMedios>, ErrorMedios> LectorMedios::abrir(
    const OrigenMedios& origen, std::shared_ptr<CancelacionMedios> cancelacion) {
  instalarRegistro();
  std::vector<std::pair<std::string, std::string>> opciones;
  // Options are settled before any allocation or input, so a refused source fails without being
  // touched.
  if (auto fallo = detalle::opcionesApertura(origen, opciones)) return std::unexpected(*fallo);

  auto e = std::make_unique<Estado>();
  e->origen = origen;
  e->interrupcion.cancelacion = cancelacion ? std::move(cancelacion) : std::make_shared<CancelacionMedios>();
  CapturaRegistro captura(e->registro);

  AVFormatContext* formato = avformat_alloc_context();
  if (formato == nullptr) return std::unexpected(ErrorMedios{TipoErrorMedios::formatoNoCompatible, "no memory"});
  // The context is allocated by hand so that the callback is in place before avformat_open_input,
  // which can already block.
  formato->interrupt_callback = {&lectorMedios::Interrupcion::comprobar, &e->interrupcion};
  AVDictionary* dic = nullptr;
  for (const auto& [clave, valor] : opciones) av_dict_set(&dic, clave.c_str(), valor.c_str(), 0);
  e->armarPlazo();
  // The explicit protocol keeps a local path that contains a colon from being parsed as a URL of
  // another protocol.
  std::string url = origen.local ? "file:" + origen.direccion : origen.direccion;
  // A failed open frees the context itself.
  int r = avformat_open_input(&formato, url.c_str(), nullptr, &dic);
  // After a failed open the pointer is null, so nothing is freed twice.
  e->formato.reset(formato);
  // FFmpeg leaves the options it did not use in the dictionary, which the caller must free.
  av_dict_free(&dic);
  if (r < 0) return std::unexpected(e->clasificar(r));

  // The deadline is not renewed here, so opening and probing share one time limit.
  r = avformat_find_stream_info(e->formato.get(), nullptr);
  if (r < 0) return std::unexpected(e->clasificar(r));

  // Everything is discarded at first, and only the streams whose decoders open are enabled again
  // below, so the demuxer can skip the rest.
  for (unsigned i = 0; i < e->formato->nb_streams; ++i) e->formato->streams[i]->discard = AVDISCARD_ALL;
  // Cover art rides as a one-picture video stream; it is not a video track.
  int mejorVideo = -1;
  // Takes the first real video stream with a known size, not the one FFmpeg would rank best.
  for (unsigned i = 0; i < e->formato->nb_streams; ++i) {
    AVStream* s = e->formato->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    if (s->codecpar->width <= 0 || s->codecpar->height <= 0) continue;
    mejorVideo = static_cast<int>(i);
    break;
  }
  const int mejorAudio = av_find_best_stream(e->formato.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // The index is set only once the decoder has opened. If video fails, audio can still be used
  // alone, and the reverse.
  if (mejorVideo >= 0 && e->abrirDecodificador(e->formato->streams[mejorVideo], e->video)) {
    e->indiceVideo = mejorVideo;
    e->describirVideo(e->formato->streams[mejorVideo]);
  }
  if (mejorAudio >= 0) {
    AVStream* s = e->formato->streams[mejorAudio];
    const int canales = s->codecpar->ch_layout.nb_channels;
    if (canales > 0 && canales <= kCanalesMaximos && s->codecpar->sample_rate > 0 &&
        e->abrirDecodificador(s, e->audio)) {
      e->indiceAudio = mejorAudio;
      e->info.audio = InfoAudioMedios{s->codecpar->sample_rate, canales};
    }
  }
  // Streams that exist but cannot be decoded are reported differently from a container that has
  // none.
  if (e->indiceVideo < 0 && e->indiceAudio < 0) {
    const bool habiaFlujos = mejorVideo >= 0 || mejorAudio >= 0;
    return std::unexpected(ErrorMedios{habiaFlujos ? TipoErrorMedios::formatoNoCompatible : TipoErrorMedios::sinFlujos,
                                       habiaFlujos ? "no decoder for its streams" : "no audio or video stream"});
  }
  if (e->indiceVideo >= 0) e->formato->streams[e->indiceVideo]->discard = AVDISCARD_DEFAULT;
  if (e->indiceAudio >= 0) e->formato->streams[e->indiceAudio]->discard = AVDISCARD_DEFAULT;
  // start_time is in AV_TIME_BASE units, microseconds. If the container gives none, leerPaquete
  // takes the origin from the first timestamp it reads.
  if (e->formato->start_time != AV_NOPTS_VALUE)
    e->origenTiempo = static_cast<double>(e->formato->start_time) / AV_TIME_BASE;
  if (e->formato->duration > 0 && e->formato->duration != AV_NOPTS_VALUE)
    e->info.duracion = static_cast<double>(e->formato->duration) / AV_TIME_BASE;
  e->marco.reset(av_frame_alloc());
  if (e->marco == nullptr) return std::unexpected(ErrorMedios{TipoErrorMedios::formatoNoCompatible, "no memory"});
  return std::unique_ptr<LectorMedios>(new LectorMedios(std::move(e)));
}

// Returns a packet of one of the chosen streams, an empty optional at the end of the media, or an
// error. The packet's times already include the loop offset.
std::expected<std::optional<PaqueteMedios>, ErrorMedios> LectorMedios::leerPaquete() {
  auto& e = *estado_;
  CapturaRegistro captura(e.registro);
  auto datos = std::make_unique<PaqueteMedios::Datos>();
  datos->paquete.reset(av_packet_alloc());
  if (datos->paquete == nullptr) return std::unexpected(ErrorMedios{TipoErrorMedios::lectura, "no memory"});
  while (true) {
    // Renewed for every attempt, so the limit applies to each read and not to the whole playback.
    e.armarPlazo();
    const int r = av_read_frame(e.formato.get(), datos->paquete.get());
    if (r == AVERROR_EOF) return std::optional<PaqueteMedios>{};
    if (r == AVERROR(EAGAIN)) continue;
    if (r < 0) {
      ErrorMedios fallo = e.clasificar(r);
      // Once the media is open, a format or connection failure is reported as a read error;
      // cancellation, timeout and the other kinds keep their own type.
      if (fallo.tipo == TipoErrorMedios::formatoNoCompatible || fallo.tipo == TipoErrorMedios::conexion)
        fallo.tipo = TipoErrorMedios::lectura;
      return std::unexpected(std::move(fallo));
    }
    const int indice = datos->paquete->stream_index;
    if (indice != e.indiceVideo && indice != e.indiceAudio) {
      // The same packet object is reused for the next read, so its data must be released first.
      av_packet_unref(datos->paquete.get());
      continue;
    }
    AVStream* s = e.formato->streams[indice];
    // This must come before the loop offset is added, or the offset would become part of the
    // origin and cancel itself out.
    if (std::isnan(e.origenTiempo.load(std::memory_order_relaxed))) {
      const std::int64_t ts =
          datos->paquete->pts != AV_NOPTS_VALUE ? datos->paquete->pts : datos->paquete->dts;
      if (ts != AV_NOPTS_VALUE) e.origenTiempo = static_cast<double>(ts) * av_q2d(s->time_base);
    }
    datos->video = indice == e.indiceVideo;
    if (e.desplazamiento != 0) {
      // In the stream's own units, so that the decoders hand the shifted time back too.
      const auto d = static_cast<std::int64_t>(std::llround(e.desplazamiento / av_q2d(s->time_base)));
      if (datos->paquete->pts != AV_NOPTS_VALUE) datos->paquete->pts += d;
      if (datos->paquete->dts != AV_NOPTS_VALUE) datos->paquete->dts += d;
    }
    const std::int64_t ts = datos->paquete->pts != AV_NOPTS_VALUE ? datos->paquete->pts : datos->paquete->dts;
    datos->pts = e.segundos(ts, s->time_base);
    // The end stays NaN when the start or the duration is unknown.
    if (!std::isnan(datos->pts) && datos->paquete->duration > 0)
      datos->fin = datos->pts + static_cast<double>(datos->paquete->duration) * av_q2d(s->time_base);
    PaqueteMedios p;
    p.datos_ = std::move(datos);
    return std::optional<PaqueteMedios>(std::move(p));
  }
}

// A null packet starts draining: the decoder gives up the frames it still holds and then accepts
// no more packets until it is flushed, as buscar does.
void LectorMedios::enviarFin(bool video) {
  AVCodecContext* ctx = video ? estado_->video.get() : estado_->audio.get();
  if (ctx != nullptr) avcodec_send_packet(ctx, nullptr);
}

void LectorMedios::enviar(const PaqueteMedios& paquete) {
  auto& e = *estado_;
  AVCodecContext* ctx = paquete.esVideo() ? e.video.get() : e.audio.get();
  if (ctx == nullptr || !paquete.datos_) return;
  // A decoder that is full gives its frames first; the caller drains with
  // recibir* after every packet, so a refused packet only happens on a
  // broken stream and is dropped like a corrupt one.
  avcodec_send_packet(ctx, paquete.datos_->paquete.get());
}

// Returns nothing when the decoder needs more packets, has been drained or reports an error; the
// caller cannot tell these apart here.
std::optional<CuadroMedios> LectorMedios::recibirCuadro(FormatoCuadro formato) {
  auto& e = *estado_;
  if (e.video == nullptr) return std::nullopt;
  while (true) {
    const int r = avcodec_receive_frame(e.video.get(), e.marco.get());
    if (r < 0) return std::nullopt;
    AVStream* s = e.formato->streams[e.indiceVideo];
    CuadroMedios cuadro;
    cuadro.pts = e.segundos(e.marco->best_effort_timestamp, s->time_base);
    const double dur = static_cast<double>(e.marco->pkt_duration) * av_q2d(s->time_base);
    // Without a duration of its own, a frame lasts one period of the stream's rate, 0.04 s at 25
    // fps, or 0 if the rate is unknown.
    cuadro.duracion = dur > 0 ? dur : (e.info.video->fps > 0 ? 1.0 / e.info.video->fps : 0.0);
    cuadro.buffer = e.conversor.convertir(e.marco.get(), formato, e.info.video->alfa);
    // The converter has written the pixels into a separate buffer, so the scratch frame can be
    // released.
    av_frame_unref(e.marco.get());
    // A frame that could not be converted or has no time is skipped, and the next one is tried.
    if (!cuadro.buffer || std::isnan(cuadro.pts)) continue;
    return cuadro;
  }
}

std::optional<TrozoAudioMedios> LectorMedios::recibirAudio() {
  auto& e = *estado_;
  if (e.audio == nullptr) return std::nullopt;
  while (true) {
    const int r = avcodec_receive_frame(e.audio.get(), e.marco.get());
    if (r < 0) return std::nullopt;
    AVFrame* m = e.marco.get();
    const int canales = m->ch_layout.nb_channels;
    // Checked on every frame because the stream can change its parameters midway; the counts below
    // size the output vectors.
    if (m->nb_samples <= 0 || m->sample_rate <= 0 || canales <= 0 || canales > kCanalesMaximos) {
      av_frame_unref(m);
      continue;
    }
    // Rebuilt only when the input changes, since a new context for each frame would be wasted
    // work.
    if (e.remuestreo == nullptr || e.formatoSwr != m->format || e.frecuenciaSwr != m->sample_rate ||
        av_channel_layout_compare(&e.disposicionSwr, &m->ch_layout) != 0) {
      e.remuestreo.reset();
      av_channel_layout_uninit(&e.disposicionSwr);
      av_channel_layout_copy(&e.disposicionSwr, &m->ch_layout);
      e.formatoSwr = m->format;
      e.frecuenciaSwr = m->sample_rate;
      // Same rate and layout: only the sample format becomes float planes.
      SwrContext* swr = nullptr;
      const int creado = swr_alloc_set_opts2(&swr, &m->ch_layout, AV_SAMPLE_FMT_FLTP, m->sample_rate, &m->ch_layout,
                                             static_cast<AVSampleFormat>(m->format), m->sample_rate, 0, nullptr);
      e.remuestreo.reset(swr);
      // The frame is dropped and the resampler left null, so the next frame tries to build it
      // again.
      if (creado < 0 || swr == nullptr || swr_init(swr) < 0) {
        e.remuestreo.reset();
        av_frame_unref(m);
        continue;
      }
    }
    TrozoAudioMedios trozo;
    trozo.frecuencia = m->sample_rate;
    trozo.canales.assign(static_cast<std::size_t>(canales), std::vector<float>(static_cast<std::size_t>(m->nb_samples)));
    std::vector<std::uint8_t*> planos(static_cast<std::size_t>(canales));
    for (int c = 0; c < canales; ++c)
      planos[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(trozo.canales[static_cast<std::size_t>(c)].data());
    // Input and output rates are equal, so room for nb_samples per channel is enough.
    const int hechos = swr_convert(e.remuestreo.get(), planos.data(), m->nb_samples,
                                   const_cast<const std::uint8_t**>(m->extended_data), m->nb_samples);
    AVStream* s = e.formato->streams[e.indiceAudio];
    // Read before av_frame_unref, which resets the frame's fields.
    const double pts = e.segundos(m->best_effort_timestamp, s->time_base);
    av_frame_unref(m);
    if (hechos <= 0) continue;
    for (auto& canal : trozo.canales) canal.resize(static_cast<std::size_t>(hechos));
    trozo.frames = hechos;
    // A chunk without a timestamp continues where the previous one ended, or starts at 0 if there
    // was none.
    trozo.pts = std::isnan(pts) ? (std::isnan(e.siguienteAudio) ? 0.0 : e.siguienteAudio) : pts;
    e.siguienteAudio = trozo.fin();
    return trozo;
  }
}

// Moves to a point at or before the requested time, because the target is also the upper bound of
// the seek; the caller may have to skip frames to reach the exact moment. Negative times count as
// 0. With an origin of 1.4 s, asking for 12.5 s seeks to 13900000 microseconds.
bool LectorMedios::buscar(double segundos) {
  auto& e = *estado_;
  CapturaRegistro captura(e.registro);
  const double o = e.origenTiempo.load(std::memory_order_relaxed);
  const double base = std::isnan(o) ? 0.0 : o;
  const auto ts = static_cast<std::int64_t>(std::llround((std::max(segundos, 0.0) + base) * AV_TIME_BASE));
  e.armarPlazo();
  const int r = avformat_seek_file(e.formato.get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  // Frames from the old position must not come out after the seek; flushing also lets a drained
  // decoder accept packets again.
  if (e.video) avcodec_flush_buffers(e.video.get());
  if (e.audio) avcodec_flush_buffers(e.audio.get());
  e.siguienteAudio = kNaN;
  e.desplazamiento = 0;
  return r >= 0;
}

// Rewinds for a loop without flushing the decoders, so the last frames of the previous pass still
// come out and playback has no gap. The offset replaces the earlier one, so the caller passes the
// total: for a 10 s clip, 10 on the first loop and 20 on the second. If the seek fails, the old
// offset stays.
bool LectorMedios::volverAlInicio(double desplazamiento) {
  auto& e = *estado_;
  CapturaRegistro captura(e.registro);
  const double o = e.origenTiempo.load(std::memory_order_relaxed);
  const auto ts = static_cast<std::int64_t>(std::llround((std::isnan(o) ? 0.0 : o) * AV_TIME_BASE));
  e.armarPlazo();
  if (avformat_seek_file(e.formato.get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0) < 0) return false;
  e.desplazamiento = desplazamiento;
  return true;
}

// Asks the decoder first and reads more only when it has nothing ready. At the end of the media it
// drains once, and the next empty answer means there are no more frames.
std::expected<std::optional<CuadroMedios>, ErrorMedios> LectorMedios::siguienteCuadro(FormatoCuadro formato) {
  if (!estado_->info.video) return std::optional<CuadroMedios>{};
  bool drenado = false;
  while (true) {
    if (auto cuadro = recibirCuadro(formato)) return cuadro;
    if (drenado) return std::optional<CuadroMedios>{};
    auto paquete = leerPaquete();
    if (!paquete) return std::unexpected(paquete.error());
    if (!*paquete) {
      enviarFin(true);
      drenado = true;
      continue;
    }
    // Audio packets read on the way are dropped, so a reader used through this method does not
    // deliver their sound.
    if ((*paquete)->esVideo()) enviar(**paquete);
  }
}

}  // namespace travia::plataforma
