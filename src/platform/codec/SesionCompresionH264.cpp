#include "platform/clock/MutexHerencia.h"
#include "platform/codec/SesionCompresionH264.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "platform/clock/Hilo.h"
#include "platform/codec/AnexoB.h"
#include "platform/video/MarcoAV.h"

namespace travia::plataforma {

// Named rather than file-local: the session's state holds them, and that
// state belongs to a class the whole program sees.
namespace compresionH264 {

struct Configuracion {
  int ancho = 0;
  int alto = 0;
  int fps = 30;
  bool tiempoReal = true;
  bool velocidad = true;
  PerfilCodecH264 perfil = PerfilCodecH264::high;
  bool reordenar = false;
  int intervaloMaximo = 0;
  bool bt709 = false;
  bool cabac = true;
  std::string preset;
  TasaVigenteH264 tasa;
};

struct Trabajo {
  enum class Tipo { fotograma, marca, tasa } tipo = Tipo::fotograma;
  std::shared_ptr<BufferPixeles> buffer;
  std::int64_t pts = 0;
  std::int64_t duracion = 0;
  bool clave = false;
  TasaVigenteH264 tasa;
  std::uint64_t marca = 0;
};

}  // namespace compresionH264

namespace {

using compresionH264::Configuracion;
using compresionH264::Trabajo;

const char* nombrePerfil(PerfilCodecH264 p) {
  switch (p) {
    case PerfilCodecH264::baseline: return "baseline";
    case PerfilCodecH264::main: return "main";
    case PerfilCodecH264::high: return "high";
  }
  return "high";
}

// 0..1 quality onto x264's constant rate factor: 0 gives 42 (poor), 0.65 about
// 22.5 (x264's own default region), 1 gives 12. The top end stays above 0 so a
// lossless encode never switches the stream to a 4:4:4 profile.
double crfDesdeCalidad(float q) { return 42.0 - 30.0 * std::clamp(static_cast<double>(q), 0.0, 1.0); }

std::vector<std::string> nodosRender() {
  std::vector<std::string> nodos;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    auto nombre = e.path().filename().string();
    if (nombre.starts_with("renderD")) nodos.push_back(e.path().string());
  }
  std::sort(nodos.begin(), nodos.end());
  return nodos;
}

}  // namespace

struct SesionCompresionH264::Estado {
  Configuracion cfg;
  Manejador manejador;

  // Owned by the output thread once prepared.
  PunteroAV<AVCodecContext> ctx;
  AVBufferRef* dispositivo = nullptr;
  AVBufferRef* marcosHw = nullptr;
  bool hardware = false;
  std::string nombre = "libx264";
  // Why each encoder could not be opened (0: not tried), and the one whose failure counts.
  int falloVaapi = 0;
  int falloX264 = 0;
  std::string fallido = "x264";
  PunteroAV<AVPacket> paquete{av_packet_alloc()};
  PunteroAV<AVFrame> marcoHw{av_frame_alloc()};
  std::int64_t enCodec = 0;  // frames sent whose packets have not come out yet
  bool reabrir = false;
  DescripcionFormatoH264 formato;
  std::vector<std::uint8_t> salida;

  // The canvas's real-time render thread queues its frames under it; the
  // encoding thread, at ordinary priority, takes them out. Inheriting, so a
  // busy machine cannot leave the render thread waiting for a set-aside holder.
  mutable MutexHerencia m;
  CondicionHerencia cv;
  std::deque<Trabajo> cola;
  int fotogramasEnCola = 0;
  std::uint64_t marcasPedidas = 0;
  std::uint64_t marcasHechas = 0;
  bool preparada = false;
  bool cerrada = false;
  bool clavePendiente = false;
  std::thread hilo;

  ~Estado() {
    ctx.reset();
    av_buffer_unref(&marcosHw);
    av_buffer_unref(&dispositivo);
  }

  void configurarComun(AVCodecContext* c) const {
    c->width = cfg.ancho;
    c->height = cfg.alto;
    c->time_base = AVRational{1, kEscalaTiempo};
    c->framerate = AVRational{std::max(cfg.fps, 1), 1};
    c->gop_size = cfg.intervaloMaximo > 0 ? cfg.intervaloMaximo : std::max(cfg.fps, 1) * 3;
    c->max_b_frames = cfg.reordenar && cfg.perfil != PerfilCodecH264::baseline ? 2 : 0;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (cfg.bt709) {
      c->color_primaries = AVCOL_PRI_BT709;
      c->color_trc = AVCOL_TRC_BT709;
      c->colorspace = AVCOL_SPC_BT709;
      c->color_range = AVCOL_RANGE_MPEG;
    }
    aplicarTasa(c, cfg.tasa);
  }

  static void aplicarTasa(AVCodecContext* c, const TasaVigenteH264& t) {
    c->bit_rate = t.bitrate;
    c->rc_max_rate = t.maximo;
    c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(t.buffer, INT32_MAX));
  }

  PunteroAV<AVCodecContext> abrirX264() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
      falloX264 = AVERROR_ENCODER_NOT_FOUND;
      return nullptr;
    }
    PunteroAV<AVCodecContext> c(avcodec_alloc_context3(codec));
    configurarComun(c.get());
    c->pix_fmt = AV_PIX_FMT_NV12;
    void* p = c->priv_data;
    const char* preset = presetPorNucleos(nucleosUtilizables(), cfg.velocidad);
    av_opt_set(p, "preset", cfg.preset.empty() ? preset : cfg.preset.c_str(), 0);
    if (cfg.tiempoReal) av_opt_set(p, "tune", "zerolatency", 0);
    av_opt_set(p, "profile", nombrePerfil(cfg.perfil), 0);
    // Key frames come only from the caller's schedule: no scene-cut keys, and a
    // forced key is a real IDR so a new viewer can start there.
    av_opt_set_int(p, "forced-idr", 1, 0);
    std::string parametros = "scenecut=0";
    if (!cfg.cabac) parametros += ":cabac=0";
    if (cfg.tasa.crf >= 0) {
      av_opt_set_double(p, "crf", cfg.tasa.crf, 0);
    } else if (cfg.tasa.constante) {
      // Filler keeps the rate hard-constant. x264 refuses any live rate change
      // once NAL HRD is signalled, so the reference decoder is not announced.
      parametros += ":filler=1";
    }
    av_opt_set(p, "x264-params", parametros.c_str(), 0);
    if (int r = avcodec_open2(c.get(), codec, nullptr); r < 0) {
      falloX264 = r;
      return nullptr;
    }
    return c;
  }

  PunteroAV<AVCodecContext> abrirVaapi() {
    const AVCodec* codec = avcodec_find_encoder_by_name("h264_vaapi");
    if (!codec) {
      falloVaapi = AVERROR_ENCODER_NOT_FOUND;
      return nullptr;
    }
    if (!dispositivo) {
      for (const auto& nodo : nodosRender()) {
        if (av_hwdevice_ctx_create(&dispositivo, AV_HWDEVICE_TYPE_VAAPI, nodo.c_str(), nullptr, 0) == 0) break;
      }
      if (!dispositivo) {
        falloVaapi = AVERROR(ENODEV);
        return nullptr;
      }
    }
    PunteroAV<AVCodecContext> c(avcodec_alloc_context3(codec));
    configurarComun(c.get());
    c->pix_fmt = AV_PIX_FMT_VAAPI;
    switch (cfg.perfil) {
      case PerfilCodecH264::baseline: c->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE; break;
      case PerfilCodecH264::main: c->profile = FF_PROFILE_H264_MAIN; break;
      case PerfilCodecH264::high: c->profile = FF_PROFILE_H264_HIGH; break;
    }
    void* p = c->priv_data;
    av_opt_set(p, "coder", cfg.cabac && cfg.perfil != PerfilCodecH264::baseline ? "cabac" : "cavlc", 0);
    if (cfg.tasa.crf >= 0) {
      av_opt_set(p, "rc_mode", "CQP", 0);
      c->global_quality = static_cast<int>(std::lround(cfg.tasa.crf));
    } else {
      av_opt_set(p, "rc_mode", cfg.tasa.constante ? "CBR" : "VBR", 0);
    }
    AVBufferRef* marcos = av_hwframe_ctx_alloc(dispositivo);
    if (!marcos) return nullptr;
    auto* fc = reinterpret_cast<AVHWFramesContext*>(marcos->data);
    fc->format = AV_PIX_FMT_VAAPI;
    fc->sw_format = AV_PIX_FMT_NV12;
    fc->width = cfg.ancho;
    fc->height = cfg.alto;
    fc->initial_pool_size = 8;
    if (int r = av_hwframe_ctx_init(marcos); r < 0) {
      falloVaapi = r;
      av_buffer_unref(&marcos);
      return nullptr;
    }
    c->hw_frames_ctx = av_buffer_ref(marcos);
    if (int r = avcodec_open2(c.get(), codec, nullptr); r < 0) {
      falloVaapi = r;
      av_buffer_unref(&marcos);
      return nullptr;
    }
    av_buffer_unref(&marcosHw);
    marcosHw = marcos;
    return c;
  }

  int abrir() {
    enCodec = 0;
    if (auto c = abrirVaapi()) {
      ctx = std::move(c);
      hardware = true;
      nombre = "h264_vaapi";
    } else if (auto c2 = abrirX264()) {
      ctx = std::move(c2);
      hardware = false;
      nombre = "libx264";
    } else {
      // x264 is the fallback that must work; its reason counts unless it is not there at all and a GPU was.
      const bool soloVaapi = falloX264 == AVERROR_ENCODER_NOT_FOUND && falloVaapi != 0 &&
                             falloVaapi != AVERROR_ENCODER_NOT_FOUND && falloVaapi != AVERROR(ENODEV);
      fallido = soloVaapi ? "VAAPI" : "x264";
      return soloVaapi ? falloVaapi : (falloX264 != 0 ? falloX264 : AVERROR_ENCODER_NOT_FOUND);
    }
    formato.conjuntosParametros = conjuntosParametros({ctx->extradata, static_cast<std::size_t>(ctx->extradata_size)});
    return 0;
  }

  void entregar(int estado, bool descartado, const MuestraH264* muestra) {
    if (manejador) manejador(estado, descartado, muestra);
  }

  void recibirPaquetes() {
    while (true) {
      int r = avcodec_receive_packet(ctx.get(), paquete.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) {
        entregar(r, false, nullptr);
        return;
      }
      --enCodec;
      std::vector<std::vector<std::uint8_t>> nuevos;
      anexoBALongitudes({paquete->data, static_cast<std::size_t>(paquete->size)}, salida, &nuevos);
      if (!nuevos.empty()) formato.conjuntosParametros = std::move(nuevos);
      MuestraH264 muestra;
      muestra.datos = salida;
      muestra.pts90k = paquete->pts;
      muestra.dtsValido = paquete->dts != AV_NOPTS_VALUE;
      muestra.dts90k = muestra.dtsValido ? paquete->dts : paquete->pts;
      muestra.clave = (paquete->flags & AV_PKT_FLAG_KEY) != 0;
      muestra.formato = formato.conjuntosParametros.empty() ? nullptr : &formato;
      av_packet_unref(paquete.get());
      entregar(0, false, &muestra);
    }
  }

  void codificarUno(const Trabajo& t) {
    if (reabrir) {
      ctx.reset();
      reabrir = false;
      int r = 0;
      {
        std::lock_guard lock(m);
        r = abrir();
      }
      if (r < 0) {
        entregar(r, false, nullptr);
        return;
      }
    }
    MarcoAV marco = envolverEnAVFrame(t.buffer);
    if (!marco) {
      entregar(AVERROR(EINVAL), false, nullptr);
      return;
    }
    AVFrame* enviar = marco.get();
    if (hardware) {
      av_frame_unref(marcoHw.get());
      int r = av_hwframe_get_buffer(marcosHw, marcoHw.get(), 0);
      if (r >= 0) r = av_hwframe_transfer_data(marcoHw.get(), marco.get(), 0);
      if (r < 0) {
        entregar(r, false, nullptr);
        return;
      }
      enviar = marcoHw.get();
    }
    enviar->pts = t.pts;
    enviar->pkt_duration = t.duracion;
    enviar->pict_type = t.clave ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int r = avcodec_send_frame(ctx.get(), enviar);
    if (r < 0) {
      entregar(r, false, nullptr);
      return;
    }
    ++enCodec;
    recibirPaquetes();
  }

  void vaciarCodec() {
    if (enCodec <= 0) return;
    if (avcodec_send_frame(ctx.get(), nullptr) >= 0) recibirPaquetes();
    enCodec = 0;
    if (ctx->codec->capabilities & AV_CODEC_CAP_ENCODER_FLUSH) {
      avcodec_flush_buffers(ctx.get());
    } else {
      reabrir = true;
    }
  }

  void bucle() {
    pthread_setname_np(pthread_self(), "travia.h264");
    std::unique_lock lock(m);
    while (true) {
      cv.wait(lock, [&] { return cerrada || !cola.empty(); });
      if (cerrada) return;
      Trabajo t = std::move(cola.front());
      cola.pop_front();
      if (t.tipo == Trabajo::Tipo::fotograma) --fotogramasEnCola;
      lock.unlock();
      switch (t.tipo) {
        case Trabajo::Tipo::fotograma: codificarUno(t); break;
        case Trabajo::Tipo::tasa:
          if (ctx) {
            aplicarTasa(ctx.get(), t.tasa);
            if (t.tasa.crf >= 0) av_opt_set_double(ctx->priv_data, "crf", t.tasa.crf, 0);
          }
          break;
        case Trabajo::Tipo::marca: vaciarCodec(); break;
      }
      t.buffer.reset();
      lock.lock();
      if (t.tipo == Trabajo::Tipo::marca) {
        marcasHechas = std::max(marcasHechas, t.marca);
        cv.notify_all();
      }
    }
  }

  int cambiarTasa(const TasaVigenteH264& nueva) {
    std::lock_guard lock(m);
    if (!preparada) {
      cfg.tasa = nueva;
      return 0;
    }
    if (cerrada) return AVERROR(EINVAL);
    // The VAAPI encoder fixes its rate when it opens; x264 reconfigures between
    // frames, which is where the output thread applies the change.
    if (hardware || (nueva.crf >= 0) != (cfg.tasa.crf >= 0)) return AVERROR(ENOSYS);
    cfg.tasa = nueva;
    Trabajo t;
    t.tipo = Trabajo::Tipo::tasa;
    t.tasa = nueva;
    cola.push_back(std::move(t));
    cv.notify_all();
    return 0;
  }
};

SesionCompresionH264::SesionCompresionH264(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}

std::expected<std::unique_ptr<SesionCompresionH264>, int> SesionCompresionH264::crear(int ancho, int alto) {
  if (ancho <= 0 || alto <= 0 || ancho > BufferPixeles::kLadoMaximo || alto > BufferPixeles::kLadoMaximo) {
    return std::unexpected(AVERROR(EINVAL));
  }
  // x264 reports its whole configuration and a summary per session at
  // information level; warnings and errors are what an operator's log needs.
  static std::once_flag silencio;
  std::call_once(silencio, [] {
    if (av_log_get_level() > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
  });
  if (!avcodec_find_encoder_by_name("libx264") && !avcodec_find_encoder_by_name("h264_vaapi")) {
    return std::unexpected(AVERROR_ENCODER_NOT_FOUND);
  }
  auto estado = std::make_shared<Estado>();
  estado->cfg.ancho = ancho;
  estado->cfg.alto = alto;
  return std::unique_ptr<SesionCompresionH264>(new SesionCompresionH264(std::move(estado)));
}

SesionCompresionH264::~SesionCompresionH264() { invalidar(); }

void SesionCompresionH264::tiempoReal(bool activo) { estado_->cfg.tiempoReal = activo; }
void SesionCompresionH264::prioridadVelocidad(bool activo) { estado_->cfg.velocidad = activo; }
int SesionCompresionH264::perfil(PerfilCodecH264 perfil) {
  estado_->cfg.perfil = perfil;
  return 0;
}
void SesionCompresionH264::reordenar(bool permitido) { estado_->cfg.reordenar = permitido; }
void SesionCompresionH264::fpsEsperados(int fps) { estado_->cfg.fps = std::max(fps, 1); }
void SesionCompresionH264::intervaloMaximoClave(int fotogramas) { estado_->cfg.intervaloMaximo = fotogramas; }
void SesionCompresionH264::colorBT709() { estado_->cfg.bt709 = true; }
void SesionCompresionH264::entropiaCABAC(bool activa) { estado_->cfg.cabac = activa; }
void SesionCompresionH264::presetX264(std::string preset) { estado_->cfg.preset = std::move(preset); }

int SesionCompresionH264::tasaConstante(std::int64_t bps) {
  // A one-second buffer at the target rate, with the reference decoder in CBR
  // mode, so the rate holds over every second, filler included.
  return estado_->cambiarTasa({.bitrate = bps, .maximo = bps, .buffer = bps, .crf = -1, .constante = true});
}

int SesionCompresionH264::tasaMedia(std::int64_t bps) {
  TasaVigenteH264 t;
  {
    std::lock_guard lock(estado_->m);
    t = estado_->cfg.tasa;
  }
  t.bitrate = bps;
  t.crf = -1;
  t.constante = false;
  return estado_->cambiarTasa(t);
}

int SesionCompresionH264::limitesTasa(double bytes, double segundos) {
  if (!(bytes > 0) || !(segundos > 0)) return AVERROR(EINVAL);
  TasaVigenteH264 t;
  {
    std::lock_guard lock(estado_->m);
    t = estado_->cfg.tasa;
  }
  t.maximo = std::llround(bytes * 8 / segundos);
  t.buffer = std::llround(bytes * 8);
  return estado_->cambiarTasa(t);
}

int SesionCompresionH264::calidad(float calidad01) {
  if (!std::isfinite(calidad01)) return AVERROR(EINVAL);
  return estado_->cambiarTasa({.bitrate = 0, .maximo = 0, .buffer = 0, .crf = crfDesdeCalidad(calidad01),
                               .constante = false});
}

void SesionCompresionH264::alSalir(Manejador manejador) { estado_->manejador = std::move(manejador); }

int SesionCompresionH264::preparar() {
  auto& e = *estado_;
  std::lock_guard lock(e.m);
  if (e.preparada) return 0;
  if (e.cerrada) return AVERROR(EINVAL);
  if (int r = e.abrir(); r < 0) return r;
  e.preparada = true;
  e.hilo = std::thread([estado = estado_] { estado->bucle(); });
  return 0;
}

void SesionCompresionH264::codificar(std::shared_ptr<BufferPixeles> buffer, std::int64_t pts90k,
                                     std::int64_t duracion90k, bool forzarClave) {
  auto& e = *estado_;
  int estado = 0;
  {
    std::lock_guard lock(e.m);
    if (e.cerrada || !e.preparada) return;
    // x264 reads the planes at the size it was opened with: a buffer of any
    // other size or format would be read out of bounds, so it is refused.
    const bool valido = buffer && buffer->formato() == FormatoPixel::nv12 && buffer->ancho() == e.cfg.ancho &&
                        buffer->alto() == e.cfg.alto;
    if (!valido) {
      estado = AVERROR(EINVAL);
    } else if (e.fotogramasEnCola < kProfundidadCola) {
      Trabajo t;
      t.buffer = std::move(buffer);
      t.pts = pts90k;
      t.duracion = duracion90k;
      t.clave = forzarClave || e.clavePendiente;
      e.clavePendiente = false;
      e.cola.push_back(std::move(t));
      ++e.fotogramasEnCola;
      e.cv.notify_all();
      return;
    }
    // A key frame that is not encoded would leave viewers without a start
    // point until the next one is due, so the next frame takes its place.
    e.clavePendiente = e.clavePendiente || forzarClave;
  }
  e.entregar(estado, estado == 0, nullptr);
}

void SesionCompresionH264::completar() {
  auto& e = *estado_;
  std::unique_lock lock(e.m);
  if (e.cerrada || !e.preparada) return;
  if (e.hilo.get_id() == std::this_thread::get_id()) return;  // a handler cannot wait for itself
  Trabajo t;
  t.tipo = Trabajo::Tipo::marca;
  t.marca = ++e.marcasPedidas;
  const auto marca = t.marca;
  e.cola.push_back(std::move(t));
  e.cv.notify_all();
  e.cv.wait(lock, [&] { return e.cerrada || e.marcasHechas >= marca; });
}

void SesionCompresionH264::invalidar() {
  auto& e = *estado_;
  std::thread hilo;
  {
    std::lock_guard lock(e.m);
    e.cerrada = true;
    e.cola.clear();
    e.fotogramasEnCola = 0;
    hilo = std::move(e.hilo);
    e.cv.notify_all();
  }
  if (!hilo.joinable()) return;
  // Released from its own handler: the thread holds the state and ends by itself.
  if (hilo.get_id() == std::this_thread::get_id()) {
    hilo.detach();
  } else {
    hilo.join();
  }
}

bool SesionCompresionH264::usaHardware() const {
  std::lock_guard lock(estado_->m);
  return estado_->hardware;
}

std::string SesionCompresionH264::codificadorFallido() const {
  std::lock_guard lock(estado_->m);
  return estado_->fallido;
}

MotivoFalloCodec SesionCompresionH264::motivoFallo(int estado) {
  switch (estado) {
    case AVERROR(EINVAL):
    case AVERROR(ERANGE):
    case AVERROR(ENOSYS):
    case AVERROR_EXTERNAL:  // x264 itself refused to open with these settings
      return MotivoFalloCodec::configuracion;
    case AVERROR(ENOMEM):
      return MotivoFalloCodec::memoria;
    case AVERROR_ENCODER_NOT_FOUND:
      return MotivoFalloCodec::noDisponible;
    case AVERROR(ENODEV):
    case AVERROR(EIO):
    case AVERROR(EACCES):
    case AVERROR(EPERM):
      return MotivoFalloCodec::dispositivo;
    default:
      return MotivoFalloCodec::otro;
  }
}

std::string SesionCompresionH264::codificadorDelEquipo() {
  static const std::string nombre = [] {
    if (!avcodec_find_encoder_by_name("h264_vaapi")) return std::string("x264");
    for (const auto& nodo : nodosRender()) {
      AVBufferRef* dispositivo = nullptr;
      if (av_hwdevice_ctx_create(&dispositivo, AV_HWDEVICE_TYPE_VAAPI, nodo.c_str(), nullptr, 0) == 0) {
        av_buffer_unref(&dispositivo);
        return std::string("VAAPI");
      }
    }
    return std::string("x264");
  }();
  return nombre;
}

std::string SesionCompresionH264::nombreCodificador() const {
  std::lock_guard lock(estado_->m);
  return estado_->nombre;
}

TasaVigenteH264 SesionCompresionH264::tasaVigente() const {
  std::lock_guard lock(estado_->m);
  return estado_->cfg.tasa;
}

const char* SesionCompresionH264::presetPorNucleos(unsigned nucleos, bool prioridadVelocidad) {
  // Two canvases streaming and recording at once are four live encodes beside
  // the compositor. Measured at 1080p30 (bench/compare-codificador), one
  // encode keeps about 0.4 cores busy with ultrafast, 0.55 with superfast and
  // 0.75 to 1 with veryfast: four veryfast encodes need half of eight cores,
  // four superfast ones fit in four, and below that only ultrafast leaves
  // room for the compositor.
  static constexpr const char* kOrden[] = {"ultrafast", "superfast", "veryfast", "faster"};
  std::size_t i = nucleos >= 8 ? 2 : nucleos >= 4 ? 1 : 0;
  if (!prioridadVelocidad) ++i;
  return kOrden[i];
}

}  // namespace travia::plataforma
