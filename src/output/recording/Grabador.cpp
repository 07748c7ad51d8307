#include "output/recording/Grabador.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <limits>

#include <fmt/format.h>

#include "foundation/Idioma.h"
#include "output/recording/AplanadoMP4.h"
#include "output/recording/EdicionMP4.h"
#include "output/recording/ErrorSistema.h"
#include "output/recording/FormatoFecha.h"
#include "output/recording/NombreGrabacion.h"

namespace travia {

namespace {

constexpr int kMuestrasPaquete = 1024;
constexpr std::size_t kMaxAudioPendiente = 400;
constexpr std::size_t kAudioReciente = 4;

std::int64_t redondear(double x) { return static_cast<std::int64_t>(std::llround(x)); }

Redaccion textoFalloEscritor(const plataforma::EscritorContenedor& escritor) {
  if (const auto numero = escritor.errorSistema()) return [numero = *numero] { return textoErrorSistema(numero); };
  return [error = escritor.error()] { return error; };
}

}  // namespace

// Everything the queue's tasks use. The tasks share it with the recorder, so one still queued when the
// destructor gave up waiting (a disk that hangs) runs on state that is still there, never on the recorder.
// Thread: the queue, but for the counters that enviar shares.
struct Grabador::Nucleo : std::enable_shared_from_this<Nucleo> {
  // How a file ended, told by the finisher thread once the file is finished.
  struct Cierre {
    std::filesystem::path archivo;
    std::optional<Redaccion> falloAlTerminar;  // a failure met only while finishing (the last fragment)
    std::optional<double> guardado;            // seconds of picture the file holds, read when it lost some
    double ultimaImagen = 0;                   // file time of the last picture written, when it cannot be read
    bool vacio = false;                        // it held nothing and is gone
  };

  void recibirVideo(const Paquete& p);
  void recibirAudio(const Paquete& p);
  bool abrirArchivo();
  void cerrarArchivo(std::function<void()> completado);
  void escribirVideoPendiente(double siguienteDts);
  void vaciarAudio(double hasta);
  void escribir(const Paquete& v, double duracion);
  void escribirAudioContinuo(const std::vector<const Paquete*>& paquetes, std::int64_t recorte);
  void primerAudio(const Paquete& a);
  void realinear(const Paquete& a);
  void quitarAudioHasta(double t);
  bool reglaDivision(const Paquete& p, bool incluirPedido) const;
  double frecuencia() const;
  double fps() const;
  bool escribiendo() const;
  // A file that cannot be written: said once per file, noted as a cut. `abierto` when part of it is written.
  void fallo(Redaccion motivo, std::filesystem::path archivo, bool abierto);
  void avisarFallo(Redaccion motivo, const std::filesystem::path& archivo);
  void archivoCerrado(Cierre cierre);
  void dejarDeEscribir();
  std::filesystem::path carpeta();

  // The owner's settings and callbacks, copied when a recording starts.
  AjustesGrabador ajustes;
  std::function<void(const std::filesystem::path&)> alAbrirArchivo;
  std::function<void(const std::filesystem::path&, const std::optional<std::string>&)> alCerrarArchivo;
  std::function<void()> pedirFotogramaClave;
  std::function<void(Redaccion)> alError;
  std::function<void()> alDejarDeEscribir;
  std::function<void(const std::string&)> alAviso;
  bool forzarClaves = false;
  // Posts to the queue; the finisher thread tells through it how each file ended.
  plataforma::Enviador cola;

  std::atomic<std::int64_t> paquetesDescartados{0};
  std::atomic<int> pendientes_{0};
  // A video packet lost to the backlog bound: wait for the next key frame.
  std::atomic<bool> videoPerdido_{false};

  Estado estado_ = Estado::detenido;
  std::vector<std::filesystem::path> archivos_;
  std::vector<Corte> cortes_;
  std::optional<ConfigVideoCodificada> configVideo_;
  std::optional<ConfigAudioCodificada> configAudio_;
  std::optional<plataforma::PistaVideoContenedor> formatoVideo_;
  std::optional<plataforma::PistaAudioContenedor> formatoAudio_;
  std::unique_ptr<plataforma::EscritorContenedor> escritor_;
  std::optional<std::filesystem::path> urlActual_;
  double desplazamiento_ = 0;
  bool esperandoClave_ = true;
  bool pausaPedida_ = false;
  std::optional<double> inicioPausa_;
  double finAudioDescartar_ = 0;
  std::optional<Paquete> videoPendiente_;
  std::deque<Paquete> audioPendiente_;
  double ultimoPtsVideo_ = 0;
  double ultimoDtsEmision_ = -1.0;
  std::int64_t bytesEscritos_ = 0;
  std::deque<Paquete> audioReciente_;
  std::int64_t audioEscritosArchivo_ = 0;
  std::int64_t muestrasAudioArchivo_ = 0;
  std::int64_t recorteAudio_ = 0;
  std::int64_t retrasoAudio_ = 0;
  bool audioResincronizar_ = false;
  bool dividirPedido_ = false;
  bool falloAvisado_ = false;
};

Grabador::Grabador(AjustesGrabador a)
    : ajustes(std::move(a)), nucleo_(std::make_shared<Nucleo>()), paquetesDescartados(nucleo_->paquetesDescartados) {
  nucleo_->cola = cola_.enviador();
}

Grabador::~Grabador() {
  // Queued tasks share the state they use, so the wait is for the file, not for safety. It shares the end's
  // one budget with the owner's wait for the finished file, so the two together cannot outlast the time the
  // program has to end; tasks already queued still get a moment, and run on after it if they must.
  using Reloj = std::chrono::steady_clock;
  const auto pedido = finPedido_.load();
  auto espera = plazoFin;
  if (pedido != kSinFinPedido) espera = Reloj::time_point(Reloj::duration(pedido)) + plazoFin - Reloj::now();
  cola_.detener(std::max<std::chrono::nanoseconds>(espera, kEsperaMinimaCola));
}

double Grabador::Nucleo::frecuencia() const { return configAudio_ ? configAudio_->frecuencia : 48000.0; }

double Grabador::Nucleo::fps() const { return configVideo_ && configVideo_->fps > 0 ? configVideo_->fps : 30.0; }

bool Grabador::Nucleo::escribiendo() const { return escritor_ && escritor_->escribiendo(); }

std::optional<plataforma::PistaVideoContenedor> Grabador::formatoVideo(const ConfigVideoCodificada& c) {
  if (c.ancho <= 0 || c.alto <= 0 || c.avcC.empty()) return std::nullopt;
  return plataforma::PistaVideoContenedor{c.ancho, c.alto, c.fps, c.avcC};
}

std::optional<plataforma::PistaAudioContenedor> Grabador::formatoAudio(const ConfigAudioCodificada& c) {
  if (c.frecuencia <= 0 || c.canales <= 0 || c.asc.empty()) return std::nullopt;
  return plataforma::PistaAudioContenedor{c.frecuencia, c.canales, c.bitrateKbps * 1000, c.asc};
}

void Grabador::empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) {
  cola_.sync([&, n = nucleo_.get()] {
    // Later announcements (a new avcC mid-stream) leave the files' format alone.
    if (n->estado_ != Estado::detenido) return;
    n->ajustes = ajustes;
    n->alAbrirArchivo = alAbrirArchivo;
    n->alCerrarArchivo = alCerrarArchivo;
    n->pedirFotogramaClave = pedirFotogramaClave;
    n->alError = alError;
    n->alDejarDeEscribir = alDejarDeEscribir;
    n->alAviso = alAviso;
    n->forzarClaves = forzarClaves;
    n->configVideo_ = video;
    n->configAudio_ = audio;
    n->formatoVideo_ = formatoVideo(video);
    n->formatoAudio_ = formatoAudio(audio);
    n->archivos_.clear();
    n->cortes_.clear();
    n->estado_ = Estado::grabando;
    n->esperandoClave_ = true;
    n->pausaPedida_ = false;
    n->inicioPausa_.reset();
    n->audioPendiente_.clear();
    n->videoPendiente_.reset();
    n->ultimoDtsEmision_ = -1.0;
    n->videoPerdido_ = false;
  });
  if (forzarClaves && pedirFotogramaClave) pedirFotogramaClave();
}

void Grabador::enviar(const Paquete& paquete) {
  // The queue's backlog is bounded: a stalled disk must not eat the memory.
  if (nucleo_->pendientes_.fetch_add(1) >= kMaxPendientes) {
    nucleo_->pendientes_.fetch_sub(1);
    ++paquetesDescartados;
    if (paquete.tipo == Paquete::Tipo::video) nucleo_->videoPerdido_ = true;
    return;
  }
  bool aceptado = cola_.async([n = nucleo_, p = paquete] {
    n->pendientes_.fetch_sub(1);
    if (p.tipo == Paquete::Tipo::video)
      n->recibirVideo(p);
    else
      n->recibirAudio(p);
  });
  if (!aceptado) nucleo_->pendientes_.fetch_sub(1);
}

void Grabador::pausar() {
  cola_.async([n = nucleo_] {
    if (n->estado_ == Estado::grabando) n->pausaPedida_ = true;
  });
}

void Grabador::reanudar() {
  cola_.async([n = nucleo_] {
    if (n->estado_ == Estado::pausado) {
      n->estado_ = Estado::grabando;
      n->esperandoClave_ = true;
    } else if (n->estado_ == Estado::grabando) {
      n->pausaPedida_ = false;
    }
  });
  if (forzarClaves && pedirFotogramaClave) pedirFotogramaClave();
}

void Grabador::dividirAhora() {
  cola_.async([n = nucleo_] { n->dividirPedido_ = true; });
  if (forzarClaves && pedirFotogramaClave) pedirFotogramaClave();
}

void Grabador::terminar() {
  finPedido_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  std::promise<void> hecho;
  bool aceptado = cola_.async([n = nucleo_, &hecho] {
    if (n->estado_ == Estado::detenido) {
      hecho.set_value();
      return;
    }
    n->cerrarArchivo([&hecho] { hecho.set_value(); });
    n->estado_ = Estado::detenido;
  });
  if (!aceptado) return;
  hecho.get_future().wait();
  // How the last file ended was posted to the queue before it was declared finished: once the queue has got
  // that far, its cut and its files are final for the readers.
  cola_.sync([] {});
}

Grabador::Estado Grabador::estado() const {
  Estado e = Estado::detenido;
  cola_.sync([&] { e = nucleo_->estado_; });
  return e;
}

std::vector<std::filesystem::path> Grabador::archivos() const {
  std::vector<std::filesystem::path> r;
  cola_.sync([&] { r = nucleo_->archivos_; });
  return r;
}

std::vector<Grabador::Corte> Grabador::cortes() const {
  std::vector<Corte> r;
  cola_.sync([&] { r = nucleo_->cortes_; });
  return r;
}

double Grabador::duracionArchivo() const {
  double r = 0;
  cola_.sync([&] { r = nucleo_->ultimoPtsVideo_; });
  return r;
}

std::int64_t Grabador::bytesArchivo() const {
  std::int64_t r = 0;
  cola_.sync([&] { r = nucleo_->bytesEscritos_; });
  return r;
}

bool Grabador::Nucleo::reglaDivision(const Paquete& p, bool incluirPedido) const {
  if (incluirPedido && dividirPedido_) return true;
  if (ajustes.dividirSegundos && p.pts - desplazamiento_ >= *ajustes.dividirSegundos - 0.001) return true;
  if (ajustes.dividirMB && bytesEscritos_ >= static_cast<std::int64_t>(*ajustes.dividirMB) * 1000000) return true;
  return false;
}

void Grabador::Nucleo::quitarAudioHasta(double t) {
  const double f = frecuencia();
  std::erase_if(audioPendiente_, [&](const Paquete& a) { return a.pts + kMuestrasPaquete / f <= t; });
}

void Grabador::Nucleo::recibirVideo(const Paquete& p) {
  if (estado_ == Estado::detenido) return;
  if (p.dts <= ultimoDtsEmision_) {
    ++paquetesDescartados;
    return;
  }
  ultimoDtsEmision_ = p.dts;
  if (videoPerdido_.exchange(false) && estado_ == Estado::grabando) {
    // A reference of what follows may be gone: resume at the next key frame.
    escribirVideoPendiente(p.dts);
    esperandoClave_ = true;
  }

  if (pausaPedida_) {
    pausaPedida_ = false;
    estado_ = Estado::pausado;
    escribirVideoPendiente(p.dts);
    vaciarAudio(p.pts);
    inicioPausa_ = p.pts;
  }
  if (estado_ == Estado::pausado) {
    quitarAudioHasta(p.pts);
    ++paquetesDescartados;
    return;
  }
  if (esperandoClave_) {
    if (!p.clave) {
      quitarAudioHasta(p.pts);
      ++paquetesDescartados;
      return;
    }
    esperandoClave_ = false;
    if (urlActual_ && inicioPausa_) {
      desplazamiento_ += p.pts - *inicioPausa_;
      inicioPausa_.reset();
      audioResincronizar_ = true;
    } else if (!urlActual_) {
      desplazamiento_ = p.pts;
      if (!abrirArchivo()) {
        estado_ = Estado::detenido;
        dejarDeEscribir();
        return;
      }
    }
    quitarAudioHasta(p.pts);
    finAudioDescartar_ = p.pts;
  } else if (p.clave && reglaDivision(p, true)) {
    dividirPedido_ = false;
    escribirVideoPendiente(p.dts);
    vaciarAudio(p.pts);
    cerrarArchivo(nullptr);
    desplazamiento_ = p.pts;
    finAudioDescartar_ = p.pts;
    if (!abrirArchivo()) {
      estado_ = Estado::detenido;
      dejarDeEscribir();
      return;
    }
  } else if (!p.clave && forzarClaves && reglaDivision(p, false) && pedirFotogramaClave) {
    pedirFotogramaClave();
  }
  escribirVideoPendiente(p.dts);
  videoPendiente_ = p;
  vaciarAudio(p.dts);
}

void Grabador::Nucleo::recibirAudio(const Paquete& a) {
  if (estado_ == Estado::detenido) return;
  audioReciente_.push_back(a);
  if (audioReciente_.size() > kAudioReciente) audioReciente_.pop_front();
  if (estado_ == Estado::pausado && !esperandoClave_) return;
  audioPendiente_.push_back(a);
  // Video has stopped coming: keep audio flowing into the file, 1 s behind.
  if (a.pts - audioPendiente_.front().pts > 2.0 && !esperandoClave_ && estado_ == Estado::grabando) {
    vaciarAudio(a.pts - 1.0);
    return;
  }
  while (audioPendiente_.size() > kMaxAudioPendiente) audioPendiente_.pop_front();
}

void Grabador::Nucleo::escribirVideoPendiente(double siguienteDts) {
  if (!videoPendiente_) return;
  Paquete v = std::move(*videoPendiente_);
  videoPendiente_.reset();
  double d = siguienteDts - v.dts;
  // Gaps of a second or more (a pause, a stall) do not stretch a frame.
  if (!(d > 0 && d < 1.0)) d = 1.0 / fps();
  escribir(v, d);
}

void Grabador::Nucleo::escribir(const Paquete& v, double duracion) {
  if (!escribiendo() || !formatoVideo_) return;
  double r = v.pts - desplazamiento_;
  if (r < -0.00001) {
    ++paquetesDescartados;
    return;
  }
  constexpr double k = plataforma::EscritorContenedor::kEscalaVideo;
  bool ok = escritor_->escribirVideo(v.datos, redondear(r * k), redondear((v.dts - desplazamiento_) * k),
                                     std::max<std::int64_t>(redondear(duracion * k), 1), v.clave);
  if (!ok) {
    ++paquetesDescartados;
    fallo(textoFalloEscritor(*escritor_), *urlActual_, true);
    return;
  }
  bytesEscritos_ += static_cast<std::int64_t>(v.datos.size());
  ultimoPtsVideo_ = r;
}

void Grabador::Nucleo::vaciarAudio(double hasta) {
  if (!urlActual_ || estado_ == Estado::detenido) return;
  const double f = frecuencia();
  std::deque<Paquete> quedan;
  std::deque<Paquete> salen;
  for (auto& a : audioPendiente_) (a.pts >= hasta ? quedan : salen).push_back(std::move(a));
  audioPendiente_ = std::move(quedan);
  for (const Paquete& a : salen) {
    if (a.pts + kMuestrasPaquete / f <= finAudioDescartar_ + 0.0005) continue;
    if (audioEscritosArchivo_ == 0)
      primerAudio(a);
    else if (audioResincronizar_)
      realinear(a);
    else
      escribirAudioContinuo({&a}, 0);
  }
}

void Grabador::Nucleo::primerAudio(const Paquete& a) {
  const double f = frecuencia();
  std::vector<const Paquete*> previos;
  for (const Paquete& r : audioReciente_)
    if (r.pts < a.pts - 0.0001) previos.push_back(&r);
  if (previos.size() > 2) previos.erase(previos.begin(), previos.end() - 2);
  while (previos.size() < 2) previos.insert(previos.begin(), previos.empty() ? &a : previos.front());
  // Media sample H of the file's audio falls on the file's time zero.
  std::int64_t h = redondear((desplazamiento_ - a.pts) * f) + 2 * kMuestrasPaquete;
  previos.push_back(&a);
  if (h > 0 && fragmentado(ajustes.formato)) {
    // FFmpeg applies a fragmented file's edit list only as an offset, so the
    // warm-up would play before zero. What lies before the origin is left out
    // instead: the packet boundary nearest sample H starts the file at zero,
    // at most half a packet from the true instant.
    auto fuera = static_cast<std::size_t>(redondear(static_cast<double>(h) / kMuestrasPaquete));
    // Media sample 0 now plays at zero: the edit list trims nothing and the
    // realignment after a pause measures from there.
    recorteAudio_ = 0;
    retrasoAudio_ = 0;
    // A mostly before the origin: the next packet is the nearer start.
    if (fuera >= previos.size()) return;
    previos.erase(previos.begin(), previos.begin() + static_cast<std::ptrdiff_t>(fuera));
    escribirAudioContinuo(previos, 1);
    return;
  }
  if (fragmentado(ajustes.formato)) {
    // Audio that starts after the origin is written at its own time; the muxer, which writes a fragmented
    // file's header once every track has begun, puts the wait in the edit list itself.
    recorteAudio_ = 0;
    retrasoAudio_ = 0;
    muestrasAudioArchivo_ = -h;
    escribirAudioContinuo(previos, 1);
    return;
  }
  recorteAudio_ = std::max<std::int64_t>(h, 0);
  retrasoAudio_ = std::max<std::int64_t>(-h, 0);
  escribirAudioContinuo(previos, std::max<std::int64_t>(recorteAudio_, 1));
}

void Grabador::Nucleo::realinear(const Paquete& a) {
  const double f = frecuencia();
  std::int64_t d = redondear((a.pts - desplazamiento_) * f) + recorteAudio_ - retrasoAudio_ - muestrasAudioArchivo_;
  if (d < -kMuestrasPaquete / 2) return;  // overlaps what is written; measure the next one
  while (d > kMuestrasPaquete / 2) {
    escribirAudioContinuo({&a}, 0);
    d -= kMuestrasPaquete;
  }
  audioResincronizar_ = false;
  escribirAudioContinuo({&a}, 0);
}

void Grabador::Nucleo::escribirAudioContinuo(const std::vector<const Paquete*>& paquetes, std::int64_t /*recorte*/) {
  // The trim is not stored per sample here: the finished file's edit list,
  // written from recorteAudio_, carries it.
  if (!escribiendo() || !formatoAudio_) return;
  std::int64_t bytes = 0;
  std::int64_t pts = muestrasAudioArchivo_;
  for (const Paquete* p : paquetes) {
    if (!escritor_->escribirAudio(p->datos, pts)) {
      ++paquetesDescartados;
      fallo(textoFalloEscritor(*escritor_), *urlActual_, true);
      return;
    }
    pts += kMuestrasPaquete;
    bytes += static_cast<std::int64_t>(p->datos.size());
  }
  auto n = static_cast<std::int64_t>(paquetes.size());
  muestrasAudioArchivo_ += kMuestrasPaquete * n;
  audioEscritosArchivo_ += n;
  bytesEscritos_ += bytes;
}

void Grabador::Nucleo::fallo(Redaccion motivo, std::filesystem::path archivo, bool abierto) {
  // Once per file: every later packet would say the same.
  if (falloAvisado_) return;
  falloAvisado_ = true;
  // Until the file is finished, the cut is placed at the last picture written; what the file keeps is read then.
  cortes_.push_back({archivo, abierto ? std::optional(ultimoPtsVideo_) : std::nullopt, motivo});
  avisarFallo(std::move(motivo), archivo);
  // A writer that failed writes nothing more; only a split opens a file that may be written again.
  if (abierto && !ajustes.dividirSegundos && !ajustes.dividirMB) dejarDeEscribir();
}

void Grabador::Nucleo::avisarFallo(Redaccion motivo, const std::filesystem::path& archivo) {
  if (!alError) return;
  alError([motivo = std::move(motivo), archivo = archivo.string()] {
    return archivo.empty() ? T("No se pudo grabar: {0}", motivo())
                           : T("No se pudo grabar «{0}»: {1}", archivo, motivo());
  });
}

void Grabador::Nucleo::archivoCerrado(Cierre cierre) {
  auto corte = std::ranges::find(cortes_, cierre.archivo, &Corte::archivo);
  if (corte == cortes_.end() && cierre.falloAlTerminar) {
    // The last write failed only as the file was finished: as much a cut as one while recording.
    cortes_.push_back({cierre.archivo, cierre.ultimaImagen, *cierre.falloAlTerminar});
    avisarFallo(*cierre.falloAlTerminar, cierre.archivo);
    corte = cortes_.end() - 1;
  }
  if (corte == cortes_.end()) return;
  if (cierre.vacio) {
    // Nothing of it could be kept: it is told as a recording that never began, and no file stands for it.
    corte->segundos.reset();
    std::erase(archivos_, cierre.archivo);
  } else if (cierre.guardado) {
    corte->segundos = cierre.guardado;
  }
}

void Grabador::Nucleo::dejarDeEscribir() {
  if (alDejarDeEscribir) alDejarDeEscribir();
}

std::filesystem::path Grabador::Nucleo::carpeta() {
  auto efectiva = carpetaGrabacionesEfectiva(ajustes.carpeta);
  if (efectiva != ajustes.carpeta && alAviso)
    alAviso(T("La carpeta de grabaciones «{0}» no es una ruta absoluta; se graba en {1}", ajustes.carpeta.string(),
              efectiva.string()));
  return efectiva;
}

bool Grabador::Nucleo::abrirArchivo() {
  falloAvisado_ = false;
  if (!formatoVideo_ || !formatoAudio_) {
    fallo([] { return T("la configuración del vídeo o del audio no es válida"); }, {}, false);
    return false;
  }
  std::filesystem::path dir = carpeta();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows when the file is created
  std::string base = formatearFecha(ajustes.formatoNombre, std::chrono::system_clock::now());
  auto url = crearArchivoLibre(dir, base, extension_(ajustes.formato));
  if (!url) {
    fallo([numero = url.error()] { return textoErrorSistema(numero); },
          dir / fmt::format("{}.{}", base, extension_(ajustes.formato)), false);
    return false;
  }
  plataforma::OpcionesContenedor o;
  o.ruta = *url;
  o.tipo = tipoArchivo(ajustes.formato);
  // Every file is written in fragments, so the muxer's index of samples stays one fragment long; a plain
  // file is made plain when it is finished.
  o.fragmentado = true;
  o.intervaloFragmento = fragmentado(ajustes.formato) ? std::max(ajustes.intervaloFragmento, 0.5) : 1.0;
  o.video = *formatoVideo_;
  o.audio = *formatoAudio_;
  auto escritor = plataforma::EscritorContenedor::abrir(o);
  if (!escritor) {
    // The file is ours, just created and empty: leave no husk behind.
    std::filesystem::remove(*url, ec);
    fallo([texto = escritor.error()] { return texto; }, *url, false);
    return false;
  }
  escritor_ = std::move(*escritor);
  urlActual_ = *url;
  archivos_.push_back(*url);
  bytesEscritos_ = 0;
  audioEscritosArchivo_ = 0;
  muestrasAudioArchivo_ = 0;
  recorteAudio_ = 0;
  retrasoAudio_ = 0;
  ultimoPtsVideo_ = 0;
  audioResincronizar_ = false;
  if (alAbrirArchivo) alAbrirArchivo(*url);
  return true;
}

void Grabador::Nucleo::cerrarArchivo(std::function<void()> completado) {
  if (videoPendiente_) escribirVideoPendiente(std::numeric_limits<double>::infinity());
  vaciarAudio(std::numeric_limits<double>::infinity());
  if (!escritor_ || !urlActual_) {
    if (completado) completado();
    return;
  }
  auto escritor = std::move(escritor_);
  std::filesystem::path url = *urlActual_;
  urlActual_.reset();
  // A fragmented file's header is written by the muxer once every track has begun, with exact edit lists and
  // the roll group already: rewriting it would only lose the video's B-frame delay.
  const bool plano = !fragmentado(ajustes.formato);
  std::optional<EdicionMP4::AjusteAudio> audio;
  if (audioEscritosArchivo_ > 0 && plano)
    audio = EdicionMP4::AjusteAudio{recorteAudio_, retrasoAudio_, static_cast<int>(frecuencia())};
  const auto finalizar = [url, plano, audio, cortado = falloAvisado_, ultimaImagen = ultimoPtsVideo_,
                          alCerrar = alCerrarArchivo, cola = cola, debil = weak_from_this(),
                          completado = std::move(completado)](std::optional<std::string> error,
                                                              std::optional<int> errorSistema) {
    Cierre cierre;
    cierre.archivo = url;
    cierre.ultimaImagen = ultimaImagen;
    if (error && !cortado) {
      cierre.falloAlTerminar = errorSistema ? Redaccion([numero = *errorSistema] { return textoErrorSistema(numero); })
                                            : Redaccion([texto = *error] { return texto; });
    }
    if (plano) {
      // After a failed write (a full disk) the writer has cut the file back to its last whole fragment: it is
      // made plain too if there is room for the header, else it stays fragmented. The first failure is told.
      auto aplanado = EdicionMP4::aplanar(url, audio);
      if (!aplanado && !error) error = aplanado.error().description();
    }
    if (cortado || cierre.falloAlTerminar) {
      // What the cut left is what the file plays, up to its last whole fragment; a file left with no picture
      // is of no use to anyone and goes. A file that cannot be read keeps the time of its last picture.
      if (const auto segundos = EdicionMP4::segundosVideo(url); segundos && *segundos > 0) {
        cierre.guardado = *segundos;
      } else if (segundos) {
        std::error_code ec;
        cierre.vacio = std::filesystem::remove(url, ec);
      }
    }
    if (alCerrar) alCerrar(url, error);
    // Before the end is declared, so terminar's readers find it.
    cola([debil, cierre = std::move(cierre)]() mutable {
      if (auto n = debil.lock()) n->archivoCerrado(std::move(cierre));
    });
    if (completado) completado();
  };
  plataforma::EscritorContenedor::terminar(std::move(escritor), finalizar);
}

}  // namespace travia
