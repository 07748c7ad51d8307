/*
 * Plays one local file or network address as a capture source. A start leads to abrir, which reads
 * the input on a separate queue, and then to preparar, which builds the player and its audio tap
 * on the main queue. Playback controls and player events also arrive there as queued tasks, so the
 * player and the wish to play change in one place, while cerrojoVideo_ guards what the renderer
 * and other threads read. Every close raises generacion_, and openings and player events that
 * carry an older number are dropped.
 */
#include "sources/content/FuenteMultimedia.h"

#include <cmath>
#include <filesystem>

#include "foundation/Idioma.h"
#include "platform/clock/RelojHost.h"
#include "platform/image/Geometria.h"
#include "platform/player/OrigenMedios.h"
#include "platform/queues/ColaPrincipal.h"
#include "sources/FuncionesCaptura.h"
#include "sources/content/AjusteCambiado.h"
#include "sources/content/ContextoTapMultimedia.h"
#include "sources/content/TextosMedios.h"

namespace travia {

namespace fs = std::filesystem;
using plataforma::ColaPrincipal;
using plataforma::ErrorMedios;
using plataforma::LectorMedios;
using plataforma::ReproductorMedios;

namespace {

// Only exactly 90, 180 and 270 turn the picture; any other value, -90 included, leaves it as
// stored.
OrientacionImagen orientacionDesde(int rotacion) {
  switch (rotacion) {
    case 90: return OrientacionImagen::derecha;
    case 270: return OrientacionImagen::izquierda;
    case 180: return OrientacionImagen::abajo;
    default: return OrientacionImagen::arriba;
  }
}

// Turns a w × h picture (origin bottom left) so it shows upright.
plataforma::Imagen orientar(const plataforma::Imagen& imagen, OrientacionImagen o, double w, double h) {
  using plataforma::Transformacion;
  // w and h are the sizes before turning. Each matrix turns about the origin and its last two
  // numbers move the result back into positive coordinates. With derecha and 1920 × 1080, corner
  // (1920, 0) goes to (0, 0) and (0, 1080) goes to (1080, 1920), so the picture becomes 1080 ×
  // 1920.
  switch (o) {
    case OrientacionImagen::derecha: return imagen.transformada(Transformacion{0, -1, 1, 0, 0, w});
    case OrientacionImagen::izquierda: return imagen.transformada(Transformacion{0, 1, -1, 0, h, 0});
    case OrientacionImagen::abajo: return imagen.transformada(Transformacion{-1, 0, 0, -1, w, h});
    default: return imagen;
  }
}

}  // namespace

FuenteMultimedia::FuenteMultimedia(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {}

// The opening is cancelled first so that it can give up before its queue is stopped, and the tap
// is closed before the player that feeds it. After a cleared ending salidaPendiente_ holds the
// same player as jugador_, so detener may be called twice on one object.
FuenteMultimedia::~FuenteMultimedia() {
  if (aperturaEnCurso_) aperturaEnCurso_->cancelar();
  if (contextoTap_) contextoTap_->cerrar();
  if (jugador_) jugador_->detener();
  if (salidaPendiente_) salidaPendiente_->detener();
  colaApertura_.detener();
}

// Turns a percentage into a rate between 0.01 and 2.0: 50 gives 0.5, 0 gives 0.01 and 350 gives
// 2.0. The value passes through single precision, so 110 gives about 1.10000002.
double FuenteMultimedia::tasaDesdeVelocidad(double v) {
  // Written so that a value that is no number at all plays at 2.0.
  return v < 200 ? static_cast<double>(static_cast<float>(std::max(v, 1.0) / 100.0)) : 2.0;
}

double FuenteMultimedia::tasa() const { return tasaDesdeVelocidad(numeroCaptura(ajustes(), "velocidad", 100)); }

// No value means there is nothing to open, which abrir reports as a missing choice and not as an
// error.
std::optional<FuenteMultimedia::Direccion> FuenteMultimedia::direccionActual() const {
  const auto a = ajustes();
  if (boolCaptura(a, "archivo_local", true)) {
    std::string ruta = rutaCaptura(textoCaptura(a, "archivo"));
    if (ruta.empty()) return std::nullopt;
    return Direccion{std::move(ruta), true};
  }
  std::string texto = textoCaptura(a, "entrada");
  const auto inicio = texto.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos) return std::nullopt;
  // The last position is inclusive, hence the + 1: in " a:b " the text runs from 1 to 3, so its
  // length is 3. The earlier check for npos guarantees that both ends exist.
  texto = texto.substr(inicio, texto.find_last_not_of(" \t\r\n") - inicio + 1);
  // Text without a scheme, such as "vivo.m3u8", counts as no address at all.
  if (plataforma::esquemaDe(texto).empty()) return std::nullopt;
  return Direccion{std::move(texto), false};
}

// Gives the last part of the path for use in warnings: "/a/b/" gives "b". A lone "/" gives an
// empty name.
std::string FuenteMultimedia::nombreDe(const Direccion& d) const {
  std::string t = d.texto;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  const auto barra = t.find_last_of('/');
  return barra == std::string::npos ? t : t.substr(barra + 1);
}

// The task holds a strong reference, so the source lives at least until it has run.
// shared_from_this needs an owner, so this cannot be called from the constructor or the
// destructor.
void FuenteMultimedia::enPrincipal(std::function<void(FuenteMultimedia&)> tarea) {
  auto yo = std::static_pointer_cast<FuenteMultimedia>(shared_from_this());
  ColaPrincipal::async([yo = std::move(yo), tarea = std::move(tarea)] { tarea(*yo); });
}

void FuenteMultimedia::fijarEstado(EstadoReproduccionCaptura estado) {
  std::lock_guard b(cerrojoVideo_);
  estado_ = estado;
}

EstadoReproduccionCaptura FuenteMultimedia::estadoReproduccion() const {
  std::lock_guard b(cerrojoVideo_);
  return estado_;
}

double FuenteMultimedia::duracion() const {
  std::lock_guard b(cerrojoVideo_);
  return duracion_;
}

double FuenteMultimedia::posicion() const {
  // The pointer is copied under the lock and used outside it: a close at the same moment cannot
  // destroy the player during the call, and the lock is not held while the player answers.
  std::shared_ptr<ReproductorMedios> jugador;
  {
    std::lock_guard b(cerrojoVideo_);
    jugador = jugadorPosicion_;
  }
  if (!jugador) return 0;
  const double t = jugador->tiempoActual();
  return std::isfinite(t) ? std::max(t, 0.0) : 0.0;
}

OrientacionImagen FuenteMultimedia::orientacion() const {
  std::lock_guard b(cerrojoVideo_);
  return orientacion_;
}

// Stored and called without a lock, so it has to be set on the main thread, where alLlegarAlFinal
// runs it.
void FuenteMultimedia::establecerAlTerminar(std::function<void()> alTerminar) { alTerminar_ = std::move(alTerminar); }

// ---- render thread ----

std::optional<plataforma::Imagen> FuenteMultimedia::imagenActual() {
  // Player, rotation and alpha are copied together so that they belong to the same item, and the
  // copy keeps the player alive while a frame is fetched.
  std::shared_ptr<ReproductorMedios> salida;
  OrientacionImagen o;
  bool alfa;
  {
    std::lock_guard b(cerrojoVideo_);
    salida = salidaVideo_;
    o = orientacion_;
    alfa = alfa_;
  }
  if (salida) {
    // With no new frame nothing is published, and the base class returns the picture it already
    // had.
    if (auto cuadro = salida->cuadroPara(plataforma::ahoraNs())) {
      fotogramas_.fetch_add(1);
      // The sizes are read here because the next line moves the buffer away.
      const double w = cuadro->buffer->ancho(), h = cuadro->buffer->alto();
      auto imagen = plataforma::Imagen::desdeBuffer(std::move(cuadro->buffer), !alfa);
      publicarImagen(orientar(imagen, o, w, h));
    }
  }
  return FuenteCapturaBase::imagenActual();
}

// ---- main thread ----

void FuenteMultimedia::reproducirAhora() {
  // Without a player there is nothing to start; preparar looks at quiereReproducir_ once there is
  // one. The tap learns the speed before the player does, so the first sound is not handled at the
  // old one.
  if (!jugador_) return;
  const double r = tasa();
  if (contextoTap_) contextoTap_->fijarVelocidad(r);
  jugador_->fijarTasa(r);
  fijarEstado(EstadoReproduccionCaptura::reproduciendo);
}

void FuenteMultimedia::reiniciarTap() {
  if (contextoTap_) contextoTap_->reiniciar();
}

// Gives the renderer back the player that alLlegarAlFinal took away when it cleared the picture.
// Replaying without this would give sound but no picture.
void FuenteMultimedia::restaurarSalida() {
  if (!salidaPendiente_) return;
  {
    std::lock_guard b(cerrojoVideo_);
    salidaVideo_ = std::move(salidaPendiente_);
  }
  salidaPendiente_ = nullptr;
}

// With luegoReproducir, playing waits until the player reports the end of the seek, whatever
// result it reports. The callback goes through the main queue and holds a weak pointer, so a
// pending seek does not keep the source alive.
void FuenteMultimedia::buscarEnJugador(double segundos, bool luegoReproducir) {
  if (!jugador_) return;
  std::function<void(bool)> alTerminar;
  if (luegoReproducir) {
    alTerminar = [debil = weak_from_this()](bool) {
      ColaPrincipal::async([debil] {
        auto base = debil.lock();
        if (!base) return;
        auto& yo = static_cast<FuenteMultimedia&>(*base);
        // The wish is checked again because a pause or stop may have come while the seek was
        // running.
        if (yo.quiereReproducir_) yo.reproducirAhora();
      });
    };
  }
  jugador_->buscar(segundos, std::move(alTerminar));
}

// Leaves quiereReproducir_ as it was, so when abrir closes the old item the next one starts or
// stays paused as the user last asked.
void FuenteMultimedia::cerrar() {
  // Raised first, so that results and events already queued for this item are ignored when their
  // turn comes.
  ++generacion_;
  if (aperturaEnCurso_) aperturaEnCurso_->cancelar();
  aperturaEnCurso_ = nullptr;
  if (contextoTap_) contextoTap_->cerrar();
  contextoTap_ = nullptr;
  // The player is moved aside and hidden from other threads before it is stopped, so no new reader
  // picks it up while it is ending.
  auto jugador = std::move(jugador_);
  jugador_ = nullptr;
  {
    std::lock_guard b(cerrojoVideo_);
    salidaVideo_ = nullptr;
    jugadorPosicion_ = nullptr;
  }
  salidaPendiente_ = nullptr;
  listo_ = false;
  // The threads end here; no event of this item can arrive after it.
  if (jugador) jugador->detener();
  publicarImagen(std::nullopt);
  fijarEstado(EstadoReproduccionCaptura::detenido);
}

void FuenteMultimedia::abrir() {
  // Closing comes before the address is checked: if the new one is empty or missing, the old item
  // must not go on playing.
  cerrar();
  const auto dir = direccionActual();
  if (!dir) {
    if (boolCaptura(ajustes(), "archivo_local", true)) {
      establecerAviso([] { return T("Elige un archivo en Propiedades."); });
    } else {
      establecerAviso([] { return T("Escribe una dirección en Propiedades."); });
    }
    return;
  }
  std::error_code e;
  // The form with an error code does not throw; a path that cannot be checked counts as missing.
  if (dir->local && !fs::exists(dir->texto, e)) {
    establecerAviso([nombre = nombreDe(*dir)] { return T("No se encontró el archivo «{0}».", nombre); });
    fijarEstado(EstadoReproduccionCaptura::error);
    return;
  }
  establecerAviso(std::nullopt);
  fijarEstado(EstadoReproduccionCaptura::abriendo);
  // Taken after cerrar has raised the number, so it identifies this opening.
  const std::int64_t gen = generacion_;
  auto cancelacion = std::make_shared<plataforma::CancelacionMedios>();
  aperturaEnCurso_ = cancelacion;
  plataforma::OrigenMedios origen{dir->texto, dir->local, {}, kLimiteRed};
  // Opening can take long, so it runs off the main thread. It works on copies and never touches
  // the source, which may be gone by the time it ends.
  colaApertura_.async([debil = weak_from_this(), origen, dir = *dir, gen, cancelacion] {
    auto lector = LectorMedios::abrir(origen, cancelacion);
    // The reader has a single owner, so it is moved into the task and, being mutable, out again
    // into preparar. If the source has gone or has moved on to another item, the reader is dropped
    // with the task.
    ColaPrincipal::async([debil, lector = std::move(lector), dir, gen]() mutable {
      auto base = debil.lock();
      if (!base) return;
      auto& yo = static_cast<FuenteMultimedia&>(*base);
      if (yo.generacion_ != gen) return;
      yo.aperturaEnCurso_ = nullptr;
      if (!lector) {
        // Cancelling is deliberate, so it leaves no warning and no error state.
        if (lector.error().tipo == plataforma::TipoErrorMedios::cancelado) return;
        // A file that cannot be read is reported as an open failure; a
        // network input as a failure to play, which is how it shows.
        if (dir.local) {
          yo.establecerAviso([nombre = yo.nombreDe(dir), error = lector.error()] {
            return T("No se pudo abrir «{0}»: {1}", nombre, describirErrorMedios(error));
          });
        } else {
          yo.establecerAviso(
              [error = lector.error()] { return T("No se pudo reproducir: {0}", describirErrorMedios(error)); });
        }
        yo.fijarEstado(EstadoReproduccionCaptura::error);
        return;
      }
      yo.preparar(std::move(*lector), dir, gen);
    });
  });
}

void FuenteMultimedia::preparar(std::unique_ptr<LectorMedios> lector, const Direccion& dir, std::int64_t gen) {
  const plataforma::InfoMedios info = lector->info();
  // A network input counts as having picture even if none was found on opening, so its player is
  // still asked for frames. A local file with sound only is not.
  tieneVideo_.store(info.video.has_value() || !dir.local);
  tieneAudio_.store(info.audio.has_value());
  bool alfa = false;
  OrientacionImagen o = OrientacionImagen::arriba;
  if (info.video) {
    const bool girado = info.video->rotacion == 90 || info.video->rotacion == 270;
    const double w = info.video->ancho, h = info.video->alto;
    // A quarter turn swaps the sides: 1920 × 1080 with rotation 90 is announced as 1080 × 1920.
    fijarTamano(girado ? Tamano{h, w} : Tamano{w, h});
    o = orientacionDesde(info.video->rotacion);
    alfa = info.video->alfa;
  } else if (dir.local) {
    // Clears the size left by an earlier item. A network input without picture information keeps
    // the former size.
    fijarTamano(Tamano{0, 0});
  }
  if (info.audio) contextoTap_ = ContextoTapMultimedia::crear(weak_from_this(), tasa());

  ReproductorMedios::Opciones opciones;
  // NV12 has no alpha channel, so pictures with transparency need BGRA.
  opciones.formato = alfa ? plataforma::FormatoCuadro::bgra : plataforma::FormatoCuadro::nv12;
  opciones.esperarAlAtascarse = !dir.local;
  opciones.bucle = boolCaptura(ajustes(), "bucle", false);
  plataforma::EventosReproductor eventos;
  const auto debil = weak_from_this();
  // Player events are passed on to the main queue and dropped there if the item has changed since.
  // They hold a weak pointer, so the player does not keep its own source alive.
  auto enGeneracion = [debil, gen](std::function<void(FuenteMultimedia&)> f) {
    ColaPrincipal::async([debil, gen, f = std::move(f)] {
      auto base = debil.lock();
      if (!base) return;
      auto& yo = static_cast<FuenteMultimedia&>(*base);
      if (yo.generacion_ == gen) f(yo);
    });
  };
  eventos.alEstarListo = [enGeneracion, gen] { enGeneracion([gen](FuenteMultimedia& f) { f.alEstarListo(gen); }); };
  eventos.alLlegarAlFinal = [enGeneracion, gen] {
    enGeneracion([gen](FuenteMultimedia& f) { f.alLlegarAlFinal(gen); });
  };
  eventos.alFallar = [enGeneracion, gen](const ErrorMedios& e) {
    enGeneracion([e, gen](FuenteMultimedia& f) { f.alFallar(e, gen); });
  };
  plataforma::TapAudioReproductor tap;
  if (contextoTap_) {
    // The callback shares ownership of the context, which therefore outlives cerrar for as long as
    // the player can still call it.
    tap = [contexto = contextoTap_](const plataforma::TrozoAudioMedios& t) { contexto->procesar(t); };
  }
  jugador_ = ReproductorMedios::crear(std::move(lector), opciones, std::move(eventos), std::move(tap));
  // The tap has to exist before the player, which receives it on creation, but its clock comes
  // from the player, so it is set afterwards.
  if (contextoTap_) contextoTap_->fijarTimebase(jugador_->reloj());
  {
    // Everything the renderer reads changes under one lock, so a new player is never paired with
    // the old item's rotation or alpha.
    std::lock_guard b(cerrojoVideo_);
    duracion_ = info.duracion;
    orientacion_ = o;
    alfa_ = alfa;
    jugadorPosicion_ = jugador_;
    salidaVideo_ = tieneVideo_.load() ? jugador_ : nullptr;
  }
  // The wish may have changed while the input was opening: a start in that time only sets the
  // flag, and a stop makes the item end up paused here.
  if (quiereReproducir_) {
    reproducirAhora();
  } else {
    fijarEstado(EstadoReproduccionCaptura::pausado);
  }
}

void FuenteMultimedia::alEstarListo(std::int64_t) {
  listo_ = true;
  if (!jugador_) return;
  if (contextoTap_) contextoTap_->fijarTimebase(jugador_->reloj());
  const double d = jugador_->info().duracion;
  std::lock_guard b(cerrojoVideo_);
  jugadorPosicion_ = jugador_;
  // A duration of zero or less does not replace the one found on opening.
  if (d > 0) duracion_ = d;
}

// The player is kept after a failure, so a later start goes on with it instead of opening the
// input again.
void FuenteMultimedia::alFallar(const ErrorMedios& error, std::int64_t) {
  // Before the first picture the item never played; after it, it stopped.
  if (listo_) {
    establecerAviso([error] { return T("Error al reproducir: {0}", describirErrorMedios(error)); });
  } else {
    establecerAviso([error] { return T("No se pudo reproducir: {0}", describirErrorMedios(error)); });
  }
  fijarEstado(EstadoReproduccionCaptura::error);
}

void FuenteMultimedia::alLlegarAlFinal(std::int64_t gen) {
  if (gen != generacion_ || !jugador_) return;
  const auto a = ajustes();
  // The player goes round by itself; this is for the end it reached just before looping was turned on.
  if (boolCaptura(a, "bucle", false)) {
    buscarEnJugador(0, true);
    return;
  }
  fijarEstado(EstadoReproduccionCaptura::terminado);
  if (boolCaptura(a, "limpiar_al_terminar", true)) {
    std::shared_ptr<ReproductorMedios> salida;
    {
      std::lock_guard b(cerrojoVideo_);
      // Taking the output away stops the renderer from fetching another frame and filling the
      // cleared picture again. The player is kept aside for restaurarSalida.
      salida = std::move(salidaVideo_);
      salidaVideo_ = nullptr;
    }
    publicarImagen(std::nullopt);
    if (salida) salidaPendiente_ = std::move(salida);
  }
  // Called last, so the listener finds the state already at terminado and the picture already
  // cleared if that was asked for.
  if (alTerminar_) alTerminar_();
}

void FuenteMultimedia::iniciar() {
  FuenteCapturaBase::iniciar();
  enPrincipal([](FuenteMultimedia& f) {
    f.quiereReproducir_ = true;
    if (!f.jugador_) {
      // If an opening is under way the flag is enough; opening again would cancel it and begin
      // from nothing.
      if (f.estadoReproduccion() != EstadoReproduccionCaptura::abriendo) f.abrir();
      return;
    }
    const auto estado = f.estadoReproduccion();
    // With the setting off, a paused item goes on from where it was, while a finished or stopped
    // one still starts from 0.
    const bool reiniciar = boolCaptura(f.ajustes(), "reiniciar_al_activar", true) ||
                           estado == EstadoReproduccionCaptura::terminado ||
                           estado == EstadoReproduccionCaptura::detenido;
    if (reiniciar) {
      f.restaurarSalida();
      f.reiniciarTap();
      f.buscarEnJugador(0, false);
    }
    f.reproducirAhora();
  });
}

// During an opening this only withdraws the wish to play, unless cerrar_inactivo cancels it.
// Otherwise the player stays open at its position, and states such as terminado or error are left
// alone.
void FuenteMultimedia::detener() {
  FuenteCapturaBase::detener();
  enPrincipal([](FuenteMultimedia& f) {
    f.quiereReproducir_ = false;
    if (boolCaptura(f.ajustes(), "cerrar_inactivo", false)) {
      f.cerrar();
      return;
    }
    if (f.jugador_) f.jugador_->fijarTasa(0);
    f.reiniciarTap();
    if (f.estadoReproduccion() == EstadoReproduccionCaptura::reproduciendo)
      f.fijarEstado(EstadoReproduccionCaptura::pausado);
  });
}

void FuenteMultimedia::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto actuales = ajustes();
  // A change in any of the three counts, even in the one not in use: editing "entrada" while a
  // local file plays opens that file again.
  const bool direccion = ajusteCambiado(actuales, anteriores, "archivo_local") ||
                         ajusteCambiado(actuales, anteriores, "archivo") ||
                         ajusteCambiado(actuales, anteriores, "entrada");
  const bool velocidad = ajusteCambiado(actuales, anteriores, "velocidad");
  const bool bucle = boolCaptura(actuales, "bucle", false);
  enPrincipal([direccion, velocidad, bucle](FuenteMultimedia& f) {
    if (direccion) {
      // An idle source opens nothing; the new address is read at the next start. Speed and loop
      // need no handling here because preparar reads both again.
      if (f.jugador_ || f.activa() || f.estadoReproduccion() == EstadoReproduccionCaptura::abriendo) f.abrir();
      return;
    }
    if (f.jugador_) f.jugador_->fijarBucle(bucle);
    // A requested rate of 0 means paused, and setting a speed would start it. The new speed is
    // then picked up by reproducirAhora.
    if (velocidad && f.jugador_ && f.jugador_->tasaPedida() != 0) {
      const double r = f.tasa();
      if (f.contextoTap_) f.contextoTap_->fijarVelocidad(r);
      f.jugador_->fijarTasa(r);
    }
  });
}

void FuenteMultimedia::reproducirPausar() {
  enPrincipal([](FuenteMultimedia& f) {
    if (!f.jugador_) {
      f.quiereReproducir_ = true;
      if (f.estadoReproduccion() != EstadoReproduccionCaptura::abriendo) f.abrir();
      return;
    }
    // The choice follows the rate asked of the player, not the published state.
    if (f.jugador_->tasaPedida() != 0) {
      f.jugador_->fijarTasa(0);
      f.reiniciarTap();
      f.quiereReproducir_ = false;
      f.fijarEstado(EstadoReproduccionCaptura::pausado);
      return;
    }
    f.quiereReproducir_ = true;
    if (f.estadoReproduccion() == EstadoReproduccionCaptura::terminado) {
      f.restaurarSalida();
      f.reiniciarTap();
      f.buscarEnJugador(0, false);
    }
    f.reproducirAhora();
  });
}

void FuenteMultimedia::reiniciarReproduccion() {
  enPrincipal([](FuenteMultimedia& f) {
    f.quiereReproducir_ = true;
    if (!f.jugador_) {
      if (f.estadoReproduccion() != EstadoReproduccionCaptura::abriendo) f.abrir();
      return;
    }
    f.restaurarSalida();
    f.reiniciarTap();
    // Unlike iniciar, this waits for the seek to finish before playing.
    f.buscarEnJugador(0, true);
  });
}

// Keeps the player open and rewound to 0 but shows no picture. The state detenido makes the next
// iniciar start from the beginning whatever reiniciar_al_activar says.
void FuenteMultimedia::detenerReproduccion() {
  enPrincipal([](FuenteMultimedia& f) {
    f.quiereReproducir_ = false;
    if (f.jugador_) f.jugador_->fijarTasa(0);
    f.reiniciarTap();
    if (f.jugador_) f.buscarEnJugador(0, false);
    f.restaurarSalida();
    f.publicarImagen(std::nullopt);
    f.fijarEstado(EstadoReproduccionCaptura::detenido);
  });
}

// Moves without changing the state or the wish to play, so a paused item stays paused. Negative or
// non-finite times become 0, and no upper limit is applied here. After a cleared ending the output
// is restored first, so that the picture at the new position can show.
void FuenteMultimedia::buscar(double segundos) {
  enPrincipal([segundos](FuenteMultimedia& f) {
    f.restaurarSalida();
    f.reiniciarTap();
    if (f.jugador_) f.jugador_->buscar(std::isfinite(segundos) ? std::max(segundos, 0.0) : 0.0);
  });
}

}  // namespace travia
