#include "platform/player/ReproductorMedios.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/Hilo.h"
#include "platform/clock/MutexHerencia.h"
#include "platform/clock/RelojHost.h"

namespace travia::plataforma {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Compressed data held ahead of the decoders: the reader stops this far past
// the clock, and at the caps. At the caps alone it read a 1080p clip half a
// minute ahead, 18 to 32 MB whose size wandered with the mix of pictures and
// sounds in it, so a long show's memory crept up towards the byte cap.
constexpr double kLecturaAdelante = 5.0;
constexpr std::size_t kBytesPaquetesMaximo = 32u << 20;
constexpr std::size_t kPaquetesMaximo = 2000;
// Sound decoded ahead of the clock.
constexpr double kAudioAdelante = 1.0;
// An audio-only network input resumes after a stall with this much ready.
constexpr double kAudioReanudar = 0.5;
constexpr double kTolerancia = 1e-4;

}  // namespace

// Named rather than file-local: the player's state holds it.
namespace reproductorMedios {

struct Entrada {
  std::optional<PaqueteMedios> paquete;  // none marks the end of the stream
  std::uint64_t generacion = 0;
};

}  // namespace reproductorMedios

struct ReproductorMedios::Estado {
  std::unique_ptr<LectorMedios> lector;
  Opciones opciones;
  EventosReproductor eventos;
  TapAudioReproductor tap;
  std::shared_ptr<RelojReproduccion> reloj = std::make_shared<RelojReproduccion>();
  bool hayVideo = false;
  bool hayAudio = false;

  // The canvases' real-time render threads take it to pull pictures; the
  // threads that read and decode, at ordinary priority, hold it between
  // their steps. Inheriting, so a busy machine cannot set a holder aside
  // while a render thread waits.
  MutexHerencia m;
  CondicionHerencia cv;
  // Held by the decoding thread while a decoder works, and by a seek while it
  // flushes them.
  std::mutex decodificando;

  std::deque<reproductorMedios::Entrada> paquetesVideo, paquetesAudio;
  std::size_t bytesPaquetes = 0;
  bool finDemux = false;
  std::deque<CuadroMedios> cuadros;
  std::deque<TrozoAudioMedios> audios;
  bool finVideo = false, finAudio = false;
  double finVideoDecodificado = -kInf, finAudioDecodificado = -kInf;
  double descartarAntes = -kInf;

  // Looping: the reader goes back to the start as soon as it reaches the end
  // and the times of every pass go on from the previous one's end, so the
  // decoders and the clock never stop between passes. `vueltas` holds the
  // times where passes the clock has not reached yet begin; `inicioPasada`
  // where the clock's pass began.
  double finLeido = -kInf;  // end of what the reader has read since the last seek or loop
  std::deque<double> vueltas;
  double inicioPasada = 0;

  std::uint64_t generacion = 0;
  std::optional<double> busquedaPedida;
  std::function<void(bool)> alBuscar;   // of the pending or running seek
  std::function<void(bool)> alPreparar; // of the seek whose picture is awaited
  bool buscando = false;

  bool listo = false;
  bool listoAnunciado = false;
  bool atascado = false;
  bool alFinal = false;
  bool fallido = false;
  double tasaPedida = 0;
  bool parar = false;

  std::vector<std::function<void()>> pendientes;  // events to run once the lock is released

  std::thread demux, decodificacion, sonido;

  void actualizarReloj() {
    const bool corre = listo && !atascado && !buscando && !alFinal && !fallido && !busquedaPedida;
    const double efectiva = corre ? tasaPedida : 0.0;
    if (reloj->tasa() != efectiva) reloj->fijarTasa(efectiva);
  }

  void correrPendientes(std::unique_lock<MutexHerencia>& bloqueo) {
    if (pendientes.empty()) return;
    auto tareas = std::move(pendientes);
    pendientes.clear();
    bloqueo.unlock();
    for (auto& t : tareas) t();
    bloqueo.lock();
  }

  void vaciarColas() {
    paquetesVideo.clear();
    paquetesAudio.clear();
    bytesPaquetes = 0;
    cuadros.clear();
    audios.clear();
  }

  // Far enough ahead of the clock. A stream with nothing queued keeps the
  // reader going, so a file that stores one stream well after the other
  // still feeds both decoders.
  bool lecturaAdelantada() const {
    if ((hayVideo && paquetesVideo.empty()) || (hayAudio && paquetesAudio.empty())) return false;
    return finLeido - reloj->tiempoActual() > kLecturaAdelante;
  }

  double adelantoAudio(double t) const {
    return audios.empty() ? finAudioDecodificado - t : audios.back().fin() - t;
  }

  // ---- demuxing thread ----
  void bucleDemux() {
    nombrarHiloActual("reproductor.demux");
    std::unique_lock bloqueo(m);
    while (!parar) {
      if (busquedaPedida) {
        const double t = *busquedaPedida;
        busquedaPedida.reset();
        ++generacion;
        buscando = true;
        actualizarReloj();
        vaciarColas();
        finDemux = false;
        bloqueo.unlock();
        {
          std::lock_guard decod(decodificando);
          lector->buscar(t);
        }
        bloqueo.lock();
        // Whatever the decoders gave between the clear and the flush is stale.
        cuadros.clear();
        audios.clear();
        if (busquedaPedida) continue;
        finVideo = finAudio = false;
        finVideoDecodificado = finAudioDecodificado = -kInf;
        descartarAntes = t;
        finLeido = -kInf;
        vueltas.clear();
        inicioPasada = 0;
        alFinal = false;
        atascado = false;
        listo = false;
        buscando = false;
        reloj->fijarTiempo(t);
        if (alPreparar) {
          auto anterior = std::move(alPreparar);
          pendientes.emplace_back([anterior] { anterior(false); });
        }
        alPreparar = std::move(alBuscar);
        alBuscar = nullptr;
        actualizarReloj();
        cv.notify_all();
        correrPendientes(bloqueo);
        continue;
      }
      const bool lleno = bytesPaquetes >= kBytesPaquetesMaximo ||
                         paquetesVideo.size() + paquetesAudio.size() >= kPaquetesMaximo || lecturaAdelantada();
      if (finDemux || fallido || lleno) {
        cv.wait_for(bloqueo, std::chrono::milliseconds(20));
        continue;
      }
      const std::uint64_t gen = generacion;
      bloqueo.unlock();
      auto leido = lector->leerPaquete();
      bloqueo.lock();
      if (parar) break;
      if (gen != generacion || busquedaPedida) continue;
      if (!leido) {
        if (leido.error().tipo == TipoErrorMedios::cancelado) break;
        fallido = true;
        finDemux = true;
        actualizarReloj();
        if (eventos.alFallar) pendientes.emplace_back([f = eventos.alFallar, e = leido.error()] { f(e); });
      } else if (!*leido) {
        if (volverAlInicio(bloqueo, gen)) continue;
        finDemux = true;
        if (hayVideo) paquetesVideo.push_back({std::nullopt, gen});
        if (hayAudio) paquetesAudio.push_back({std::nullopt, gen});
      } else {
        const double fin = std::isnan((*leido)->fin()) ? (*leido)->pts() : (*leido)->fin();
        if (!std::isnan(fin)) finLeido = std::max(finLeido, fin);
        bytesPaquetes += static_cast<std::size_t>((*leido)->bytes());
        auto& cola = (*leido)->esVideo() ? paquetesVideo : paquetesAudio;
        cola.push_back({std::move(*leido), gen});
      }
      cv.notify_all();
      correrPendientes(bloqueo);
    }
  }

  // At the reader's end, while looping: back to the start with the next
  // pass's times following this one's end. False when the item ends here
  // instead (not looping, a pass that read nothing, an input that cannot
  // seek, or a seek or stop that came meanwhile).
  bool volverAlInicio(std::unique_lock<MutexHerencia>& bloqueo, std::uint64_t gen) {
    const double fin = finLeido;
    // A pass that read nothing would go round without end.
    if (!opciones.bucle || !(fin > inicioLectura() + kTolerancia)) return false;
    bloqueo.unlock();
    const bool hecho = lector->volverAlInicio(fin);
    bloqueo.lock();
    if (parar || gen != generacion || busquedaPedida) return true;
    if (!hecho) return false;
    vueltas.push_back(fin);
    return true;
  }

  // Moves the start of the clock's pass past every boundary it has crossed by `t`.
  void pasarVueltas(double t) {
    while (!vueltas.empty() && vueltas.front() <= t - kTolerancia) {
      inicioPasada = vueltas.front();
      vueltas.pop_front();
    }
  }

  // Where the pass the reader is in began.
  double inicioLectura() const { return vueltas.empty() ? inicioPasada : vueltas.back(); }

  // The clock's time within its own pass.
  double tiempoEnPasada(double t) const {
    double base = inicioPasada;
    for (double v : vueltas) {
      if (v <= t - kTolerancia) base = v;
    }
    return t - base;
  }

  // ---- decoding thread ----
  bool decodificarVideo(std::unique_lock<MutexHerencia>& bloqueo) {
    if (!hayVideo || finVideo || paquetesVideo.empty() ||
        static_cast<int>(cuadros.size()) >= opciones.cuadrosAdelante)
      return false;
    reproductorMedios::Entrada entrada = std::move(paquetesVideo.front());
    paquetesVideo.pop_front();
    if (entrada.paquete) bytesPaquetes -= static_cast<std::size_t>(entrada.paquete->bytes());
    std::vector<CuadroMedios> hechos;
    bloqueo.unlock();
    {
      std::lock_guard decod(decodificando);
      if (entrada.paquete) {
        lector->enviar(*entrada.paquete);
      } else {
        lector->enviarFin(true);
      }
      while (auto c = lector->recibirCuadro(opciones.formato)) hechos.push_back(std::move(*c));
    }
    bloqueo.lock();
    if (entrada.generacion != generacion) return true;
    for (auto& c : hechos) {
      if (c.pts + std::max(c.duracion, kTolerancia) <= descartarAntes + kTolerancia) continue;
      finVideoDecodificado = std::max(finVideoDecodificado, c.pts + c.duracion);
      // Decoders hand pictures out in display order; a stray early one is dropped.
      if (!cuadros.empty() && c.pts <= cuadros.back().pts) continue;
      cuadros.push_back(std::move(c));
    }
    if (!entrada.paquete) finVideo = true;
    return true;
  }

  bool decodificarAudio(std::unique_lock<MutexHerencia>& bloqueo) {
    if (!hayAudio || finAudio || paquetesAudio.empty() || adelantoAudio(reloj->tiempoActual()) >= kAudioAdelante)
      return false;
    reproductorMedios::Entrada entrada = std::move(paquetesAudio.front());
    paquetesAudio.pop_front();
    if (entrada.paquete) bytesPaquetes -= static_cast<std::size_t>(entrada.paquete->bytes());
    std::vector<TrozoAudioMedios> hechos;
    bloqueo.unlock();
    {
      std::lock_guard decod(decodificando);
      if (entrada.paquete) {
        lector->enviar(*entrada.paquete);
      } else {
        lector->enviarFin(false);
      }
      while (auto a = lector->recibirAudio()) hechos.push_back(std::move(*a));
    }
    bloqueo.lock();
    if (entrada.generacion != generacion) return true;
    for (auto& a : hechos) {
      if (a.fin() <= descartarAntes + kTolerancia) continue;
      finAudioDecodificado = std::max(finAudioDecodificado, a.fin());
      audios.push_back(std::move(a));
    }
    if (!entrada.paquete) finAudio = true;
    return true;
  }

  void revisar() {
    const double t = reloj->tiempoActual();
    // Pictures nobody pulled give way as the clock passes them.
    while (cuadros.size() >= 2 && cuadros[1].pts <= t + kTolerancia) cuadros.pop_front();
    if (buscando || busquedaPedida || fallido) return;
    const bool videoListo = !hayVideo || !cuadros.empty() || finVideo;
    const bool audioListo = !hayAudio || !audios.empty() || finAudio || adelantoAudio(t) > 0;
    if (!listo && videoListo && audioListo) {
      listo = true;
      atascado = false;
      if (!listoAnunciado) {
        listoAnunciado = true;
        if (eventos.alEstarListo) pendientes.emplace_back(eventos.alEstarListo);
      }
      if (alPreparar) {
        pendientes.emplace_back([f = std::move(alPreparar)] { f(true); });
        alPreparar = nullptr;
      }
      actualizarReloj();
    }
    if (!listo) return;
    if (opciones.esperarAlAtascarse && !finDemux) {
      if (!atascado && tasaPedida > 0 && !alFinal) {
        const bool sinVideo = hayVideo && !finVideo && t >= finVideoDecodificado;
        const bool sinAudio = !hayVideo && hayAudio && !finAudio && t >= finAudioDecodificado - 0.02;
        if (sinVideo || sinAudio) {
          atascado = true;
          actualizarReloj();
          // Held where the data ends, however late this thread saw it run out
          // (a busy machine may let the clock run on for tens of milliseconds).
          const double fin = sinVideo ? finVideoDecodificado : finAudioDecodificado;
          if (reloj->tiempoActual() > fin) reloj->fijarTiempo(fin);
        }
      } else if (atascado) {
        const bool videoBien = !hayVideo || static_cast<int>(cuadros.size()) >= opciones.cuadrosAdelante;
        const bool audioBien = hayVideo || adelantoAudio(t) >= kAudioReanudar;
        if (videoBien && audioBien) {
          atascado = false;
          actualizarReloj();
        }
      }
    } else if (atascado) {
      atascado = false;
      actualizarReloj();
    }
    if (!alFinal && !opciones.bucle && !vueltas.empty() && t >= vueltas.front() - kTolerancia) {
      // Looping was turned off after the reader had gone round: the item ends
      // where the pass already read ahead begins. Checked before the clock's
      // pass moves on, which this thread may see a few milliseconds late.
      alFinal = true;
      tasaPedida = 0;
      reloj->fijarTasaYTiempo(0, vueltas.front() - kTolerancia);
      if (eventos.alLlegarAlFinal) pendientes.emplace_back(eventos.alLlegarAlFinal);
    }
    if (opciones.bucle) pasarVueltas(t);
    if (!alFinal && finDemux) {
      const bool videoHecho = !hayVideo || (finVideo && t >= finVideoDecodificado - kTolerancia);
      const bool audioHecho = !hayAudio || (finAudio && audios.empty() && t >= finAudioDecodificado - kTolerancia);
      if (videoHecho && audioHecho) {
        alFinal = true;
        tasaPedida = 0;
        const double fin = std::max({finVideoDecodificado, finAudioDecodificado, 0.0});
        reloj->fijarTasaYTiempo(0, fin);
        if (eventos.alLlegarAlFinal) pendientes.emplace_back(eventos.alLlegarAlFinal);
      }
    }
  }

  void bucleDecodificacion() {
    nombrarHiloActual("reproductor.decod");
    std::unique_lock bloqueo(m);
    while (!parar) {
      // The sound's lead is filled first and whole: a packet of sound costs
      // little next to a picture, and taking one per picture let a machine
      // too busy for the pictures starve the sound as well, which then
      // reached the mixer after its time.
      bool trabajo = false;
      while (!parar && decodificarAudio(bloqueo)) trabajo = true;
      if (parar) break;
      trabajo = decodificarVideo(bloqueo) || trabajo;
      revisar();
      if (trabajo) cv.notify_all();
      correrPendientes(bloqueo);
      if (!trabajo) cv.wait_for(bloqueo, std::chrono::milliseconds(5));
    }
  }

  // ---- sound thread ----
  void bucleSonido() {
    nombrarHiloActual("reproductor.sonido");
    // Sound handed out late is sound the mixer has already passed; this
    // thread does little work, so it may go ahead of a busy machine's rest.
    (void)intentarTiempoReal();
    std::unique_lock bloqueo(m);
    while (!parar) {
      const double tasa = reloj->tasa();
      if (audios.empty() || tasa <= 0) {
        cv.wait_for(bloqueo, std::chrono::milliseconds(10));
        continue;
      }
      if (!opciones.bucle && !vueltas.empty() && audios.front().pts >= vueltas.front() - kTolerancia) {
        // The pass read ahead before looping was turned off is not played.
        cv.wait_for(bloqueo, std::chrono::milliseconds(10));
        continue;
      }
      const double t = reloj->tiempoActual();
      const double falta = audios.front().pts - (t + kAdelantoAudio * tasa);
      if (falta > 0) {
        const auto espera = std::chrono::duration<double>(std::min(falta / tasa, 0.01));
        cv.wait_for(bloqueo, espera);
        continue;
      }
      TrozoAudioMedios trozo = std::move(audios.front());
      audios.pop_front();
      cv.notify_all();
      bloqueo.unlock();
      if (tap) tap(trozo);
      bloqueo.lock();
    }
  }
};

ReproductorMedios::ReproductorMedios(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}

std::shared_ptr<ReproductorMedios> ReproductorMedios::crear(std::unique_ptr<LectorMedios> lector, Opciones opciones,
                                                            EventosReproductor eventos, TapAudioReproductor tap) {
  if (!lector) return nullptr;
  auto e = std::make_shared<Estado>();
  e->hayVideo = lector->info().video.has_value();
  e->hayAudio = lector->info().audio.has_value();
  e->lector = std::move(lector);
  e->opciones = opciones;
  e->opciones.cuadrosAdelante = std::max(e->opciones.cuadrosAdelante, 2);
  e->eventos = std::move(eventos);
  e->tap = std::move(tap);
  e->reloj->fijarTasaYTiempo(0, 0);
  e->demux = std::thread([raw = e.get()] { raw->bucleDemux(); });
  e->decodificacion = std::thread([raw = e.get()] { raw->bucleDecodificacion(); });
  e->sonido = std::thread([raw = e.get()] { raw->bucleSonido(); });
  return std::shared_ptr<ReproductorMedios>(new ReproductorMedios(std::move(e)));
}

ReproductorMedios::~ReproductorMedios() { detener(); }

void ReproductorMedios::detener() {
  auto& e = *estado_;
  std::function<void(bool)> a, b;
  {
    std::lock_guard bloqueo(e.m);
    if (e.parar && !e.demux.joinable()) return;
    e.parar = true;
    a = std::move(e.alBuscar);
    b = std::move(e.alPreparar);
    e.alBuscar = nullptr;
    e.alPreparar = nullptr;
  }
  e.lector->cancelacion()->cancelar();
  e.cv.notify_all();
  if (e.demux.joinable()) e.demux.join();
  if (e.decodificacion.joinable()) e.decodificacion.join();
  if (e.sonido.joinable()) e.sonido.join();
  if (a) a(false);
  if (b) b(false);
}

const InfoMedios& ReproductorMedios::info() const { return estado_->lector->info(); }

std::shared_ptr<const RelojReproduccion> ReproductorMedios::reloj() const { return estado_->reloj; }

double ReproductorMedios::tiempoActual() const {
  std::lock_guard bloqueo(estado_->m);
  return estado_->tiempoEnPasada(estado_->reloj->tiempoActual());
}

void ReproductorMedios::fijarTasa(double tasa) {
  auto& e = *estado_;
  std::lock_guard bloqueo(e.m);
  e.tasaPedida = std::isfinite(tasa) ? std::max(tasa, 0.0) : 0.0;
  e.actualizarReloj();
  e.cv.notify_all();
}

void ReproductorMedios::fijarBucle(bool bucle) {
  auto& e = *estado_;
  std::lock_guard bloqueo(e.m);
  // The item ends at the end of the pass playing now. Settled here, not when
  // the decoding thread next looks: a busy machine can let that thread see a
  // boundary long after the clock crossed it, and the item then ended at a
  // boundary already behind the clock, which jumped back to it, after the
  // sound beyond it had been handed out.
  if (!bucle && e.opciones.bucle) e.pasarVueltas(e.reloj->tiempoActual());
  e.opciones.bucle = bucle;
  e.cv.notify_all();
}

double ReproductorMedios::tasaPedida() const {
  std::lock_guard bloqueo(estado_->m);
  return estado_->tasaPedida;
}

double ReproductorMedios::segundosLeidosAdelante() const {
  std::lock_guard bloqueo(estado_->m);
  return estado_->finLeido - estado_->reloj->tiempoActual();
}

void ReproductorMedios::buscar(double segundos, std::function<void(bool)> alTerminar) {
  auto& e = *estado_;
  std::function<void(bool)> superada;
  {
    std::lock_guard bloqueo(e.m);
    if (e.parar) {
      superada = std::move(alTerminar);
    } else {
      superada = std::move(e.alBuscar);
      e.alBuscar = std::move(alTerminar);
      e.busquedaPedida = std::isfinite(segundos) ? std::max(segundos, 0.0) : 0.0;
      e.actualizarReloj();
      e.cv.notify_all();
    }
  }
  if (superada) superada(false);
}

std::optional<CuadroMedios> ReproductorMedios::cuadroPara(std::uint64_t hostNs) {
  auto& e = *estado_;
  const double t = e.reloj->tiempoEn(hostNs);
  std::lock_guard bloqueo(e.m);
  if (e.buscando || e.busquedaPedida) return std::nullopt;
  std::size_t n = 0;
  while (n < e.cuadros.size() && e.cuadros[n].pts <= t + kTolerancia) ++n;
  if (n == 0) return std::nullopt;
  CuadroMedios cuadro = std::move(e.cuadros[n - 1]);
  e.cuadros.erase(e.cuadros.begin(), e.cuadros.begin() + static_cast<std::ptrdiff_t>(n));
  e.cv.notify_all();
  return cuadro;
}

}  // namespace travia::plataforma
