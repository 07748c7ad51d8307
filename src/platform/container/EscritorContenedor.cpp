#include "platform/container/EscritorContenedor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Descriptor.h"
#include "platform/video/PunterosAV.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace travia::plataforma {

namespace {

std::string textoError(int codigo) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codigo, buf, sizeof buf);
  return buf;
}

// One thread shared by every writer: trailers and closes run here so a split
// never stalls the queue that feeds the next file.
class Finalizador {
 public:
  static Finalizador& compartido() {
    static Finalizador instancia;
    return instancia;
  }

  void encargar(std::function<void()> trabajo) {
    {
      std::lock_guard bloqueo(cerrojo_);
      trabajos_.push_back(std::move(trabajo));
    }
    aviso_.notify_one();
  }

  ~Finalizador() {
    {
      std::lock_guard bloqueo(cerrojo_);
      parar_ = true;
    }
    aviso_.notify_one();
    // Pending files are still finished before the process leaves.
    if (hilo_.joinable()) hilo_.join();
  }

 private:
  Finalizador() : hilo_([this] { bucle(); }) {}

  void bucle() {
    pthread_setname_np(pthread_self(), "travia.finaliza");
    std::unique_lock bloqueo(cerrojo_);
    for (;;) {
      aviso_.wait(bloqueo, [this] { return parar_ || !trabajos_.empty(); });
      if (trabajos_.empty()) return;
      auto trabajo = std::move(trabajos_.front());
      trabajos_.pop_front();
      bloqueo.unlock();
      trabajo();
      bloqueo.lock();
    }
  }

  // guards: trabajos_ and parar_, waited on through aviso_.
  std::mutex cerrojo_;
  std::condition_variable aviso_;
  std::deque<std::function<void()>> trabajos_;
  bool parar_ = false;
  std::thread hilo_;
};

}  // namespace

// The file behind the muxer. libavformat's own file output takes a short
// write (disk full, size limit) as success and loses the rest without a
// word; this one writes everything or fails.
struct Archivo {
  int fd = -1;

  static int escribir(void* opaco, std::uint8_t* datos, int n) {
    auto* a = static_cast<Archivo*>(opaco);
    if (const int e = escribirTodo(a->fd, datos, static_cast<std::size_t>(n)); e != 0) return AVERROR(e);
    return n;
  }

  static std::int64_t buscar(void* opaco, std::int64_t offset, int desde) {
    auto* a = static_cast<Archivo*>(opaco);
    if (desde & AVSEEK_SIZE) {
      struct stat st{};
      return ::fstat(a->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    off_t r = ::lseek(a->fd, static_cast<off_t>(offset), desde & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
  }
};

struct EscritorContenedor::Estado {
  Archivo archivo;
  AVIOContext* io = nullptr;
  SalidaAV contexto;
  PunteroAV<AVPacket> paquete;
  int frecuencia = 48000;
  bool fragmentado = false;
  bool cabeceraEscrita = false;
  // Where the last whole fragment ends. The muxer hands a fragment over whole and every packet is flushed,
  // so the file ends here between packets; a write that fails (a full disk) leaves part of a box behind it,
  // which makes readers refuse the whole file or stop with an error.
  std::int64_t finEntero = 0;

  void cortarAlFinEntero() {
    if (!fragmentado || archivo.fd < 0) return;
    // Failing too (a device, a disk that no longer answers) leaves what there is: nothing better is at hand.
    while (::ftruncate(archivo.fd, static_cast<off_t>(finEntero)) != 0 && errno == EINTR) {}
  }

  // Flushes what is buffered and closes the file; the first failure wins. After a failure the file is cut
  // back to its last whole fragment.
  int cerrarArchivo(bool fallido = false) {
    int r = 0;
    if (io) {
      avio_flush(io);
      r = io->error;
      if (io->buffer) av_freep(&io->buffer);
      avio_context_free(&io);
      if (contexto) contexto->pb = nullptr;
    }
    if (fallido || r < 0) cortarAlFinEntero();
    if (archivo.fd >= 0) {
      if (::close(archivo.fd) != 0 && r >= 0) r = AVERROR(errno);
      archivo.fd = -1;
    }
    return r;
  }

  ~Estado() { cerrarArchivo(); }
};

EscritorContenedor::EscritorContenedor(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}

EscritorContenedor::~EscritorContenedor() = default;

std::expected<std::unique_ptr<EscritorContenedor>, std::string> EscritorContenedor::abrir(
    const OpcionesContenedor& o) {
  auto e = std::make_unique<Estado>();
  e->fragmentado = o.fragmentado;
  e->frecuencia = o.audio.frecuencia > 0 ? o.audio.frecuencia : 48000;
  const char* formato = o.tipo == TipoContenedor::mov ? "mov" : "mp4";
  AVFormatContext* contexto = nullptr;
  int r = avformat_alloc_output_context2(&contexto, nullptr, formato, o.ruta.c_str());
  e->contexto.reset(contexto);
  if (r < 0 || !e->contexto) return std::unexpected(textoError(r < 0 ? r : AVERROR(ENOMEM)));
  e->paquete.reset(av_packet_alloc());
  if (!e->paquete) return std::unexpected(textoError(AVERROR(ENOMEM)));

  auto conExtradata = [](AVCodecParameters* par, const std::vector<std::uint8_t>& datos) {
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(datos.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    if (!datos.empty()) std::memcpy(par->extradata, datos.data(), datos.size());
    par->extradata_size = static_cast<int>(datos.size());
    return true;
  };

  AVStream* video = avformat_new_stream(e->contexto.get(), nullptr);
  AVStream* audio = avformat_new_stream(e->contexto.get(), nullptr);
  if (!video || !audio) return std::unexpected(textoError(AVERROR(ENOMEM)));
  video->time_base = AVRational{1, kEscalaVideo};
  video->avg_frame_rate = AVRational{o.video.fps > 0 ? o.video.fps : 30, 1};
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_H264;
  video->codecpar->width = o.video.ancho;
  video->codecpar->height = o.video.alto;
  video->codecpar->format = AV_PIX_FMT_YUV420P;
  video->codecpar->color_primaries = AVCOL_PRI_BT709;
  video->codecpar->color_trc = AVCOL_TRC_BT709;
  video->codecpar->color_space = AVCOL_SPC_BT709;
  video->codecpar->color_range = AVCOL_RANGE_MPEG;
  audio->time_base = AVRational{1, e->frecuencia};
  audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  audio->codecpar->codec_id = AV_CODEC_ID_AAC;
  audio->codecpar->profile = FF_PROFILE_AAC_LOW;
  audio->codecpar->sample_rate = e->frecuencia;
  audio->codecpar->frame_size = kMuestrasPorPaquete;
  audio->codecpar->bit_rate = o.audio.bitrate;
  av_channel_layout_default(&audio->codecpar->ch_layout, o.audio.canales > 0 ? o.audio.canales : 2);
  if (!conExtradata(video->codecpar, o.video.avcC) || !conExtradata(audio->codecpar, o.audio.asc))
    return std::unexpected(textoError(AVERROR(ENOMEM)));

  e->archivo.fd = ::open(o.ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (e->archivo.fd < 0) return std::unexpected(textoError(AVERROR(errno)));
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (!buffer) return std::unexpected(textoError(AVERROR(ENOMEM)));
  e->io = avio_alloc_context(buffer, kBuffer, 1, &e->archivo, nullptr, &Archivo::escribir, &Archivo::buscar);
  if (!e->io) {
    av_free(buffer);
    return std::unexpected(textoError(AVERROR(ENOMEM)));
  }
  e->contexto->pb = e->io;

  AVDictionary* opciones = nullptr;
  if (o.fragmentado) {
    // No random-access index at the end (skip_trailer): the muxer keeps an entry of it per fragment and
    // track in memory for the whole file, a fragment a second, and readers find the fragments without it.
    av_dict_set(&opciones, "movflags", "empty_moov+default_base_moof+delay_moov+skip_trailer", 0);
    // The muxer takes whole microseconds in an int: a longer fragment than that holds (a length read from a
    // document) is held at its limit, 35 minutes, instead of failing the file or overflowing the conversion.
    const double segundos = std::isnan(o.intervaloFragmento) ? 1.0 : o.intervaloFragmento;
    const auto us = static_cast<std::int64_t>(
        std::clamp(segundos * 1e6, 5e5, static_cast<double>(std::numeric_limits<int>::max())));
    av_dict_set_int(&opciones, "frag_duration", us, 0);
  }
  r = avformat_write_header(e->contexto.get(), &opciones);
  av_dict_free(&opciones);
  if (r < 0) return std::unexpected(textoError(r));
  e->cabeceraEscrita = true;

  avio_flush(e->contexto->pb);
  if (e->contexto->pb->error < 0) return std::unexpected(textoError(e->contexto->pb->error));
  e->finEntero = avio_tell(e->contexto->pb);

  std::unique_ptr<EscritorContenedor> escritor(new EscritorContenedor(std::move(e)));
  escritor->escribiendo_ = true;
  return escritor;
}

void EscritorContenedor::anotarFallo(int codigo) {
  if (!error_.empty()) return;
  error_ = textoError(codigo);
  // Library codes built from an errno carry it; the rest are the library's own.
  if (codigo < 0 && codigo > -4096) errno_ = AVUNERROR(codigo);
}

void EscritorContenedor::fallar(int codigo) {
  anotarFallo(codigo);
  escribiendo_ = false;
  // At once, not when the file is closed: the space goes back to the disk, and a file copied or opened in
  // the meantime plays.
  estado_->cortarAlFinEntero();
}

bool EscritorContenedor::escribir(int pista, std::span<const std::uint8_t> datos, std::int64_t pts,
                                  std::int64_t dts, std::int64_t duracion, bool clave) {
  if (!escribiendo_) return false;
  AVPacket* p = estado_->paquete.get();
  av_packet_unref(p);
  int r = av_new_packet(p, static_cast<int>(datos.size()));
  if (r < 0) {
    fallar(r);
    return false;
  }
  if (!datos.empty()) std::memcpy(p->data, datos.data(), datos.size());
  p->stream_index = pista;
  p->pts = pts;
  p->dts = dts;
  p->duration = duracion;
  p->flags = clave ? AV_PKT_FLAG_KEY : 0;
  av_packet_rescale_ts(p, pista == 0 ? AVRational{1, kEscalaVideo} : AVRational{1, estado_->frecuencia},
                       estado_->contexto->streams[pista]->time_base);
  r = av_interleaved_write_frame(estado_->contexto.get(), p);
  if (r >= 0 && estado_->fragmentado) {
    // Fragments reach the disk as soon as the muxer emits them.
    avio_flush(estado_->contexto->pb);
    r = estado_->contexto->pb->error;
    if (r >= 0) estado_->finEntero = avio_tell(estado_->contexto->pb);
  }
  if (r < 0) {
    fallar(r);
    return false;
  }
  return true;
}

bool EscritorContenedor::escribirVideo(std::span<const std::uint8_t> datos, std::int64_t pts, std::int64_t dts,
                                       std::int64_t duracion, bool clave) {
  return escribir(0, datos, pts, dts, duracion, clave);
}

bool EscritorContenedor::escribirAudio(std::span<const std::uint8_t> datos, std::int64_t pts) {
  return escribir(1, datos, pts, pts, kMuestrasPorPaquete, true);
}

std::optional<std::string> EscritorContenedor::cerrar() {
  if (estado_->cabeceraEscrita && error_.empty()) {
    const int r = av_write_trailer(estado_->contexto.get());
    if (r < 0) anotarFallo(r);
  }
  const int r = estado_->cerrarArchivo(!error_.empty());
  if (r < 0) anotarFallo(r);
  escribiendo_ = false;
  if (error_.empty()) return std::nullopt;
  return error_;
}

void EscritorContenedor::terminar(std::unique_ptr<EscritorContenedor> escritor,
                                  std::function<void(std::optional<std::string>, std::optional<int>)> alTerminar) {
  std::shared_ptr<EscritorContenedor> compartido(std::move(escritor));
  Finalizador::compartido().encargar([compartido, alTerminar = std::move(alTerminar)] {
    auto fallo = compartido->cerrar();
    if (alTerminar) alTerminar(std::move(fallo), compartido->errno_);
  });
}

}  // namespace travia::plataforma
