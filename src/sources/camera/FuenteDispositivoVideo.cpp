/*
 * Runs a camera capture, with the sound of the same device when there is one, and keeps it
 * consistent while starts, stops, settings changes and unplugging come from different threads. A
 * start takes a new generation number and queues a build on the session queue; the build picks a
 * format, opens the streams and records its number as the running session. Frames and samples
 * carry that number and are dropped once it no longer matches. A stop advances the number first
 * and then waits on the queue while the streams are closed.
 */
#include "sources/camera/FuenteDispositivoVideo.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/image/Imagen.h"
#include "platform/sound/FlujoCapturaSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"
#include "sources/FuncionesCaptura.h"
#include "sources/PermisosCaptura.h"
#include "sources/camera/EleccionFormatoCamara.h"
#include "sources/camera/ListasCamara.h"

namespace travia {

namespace {

std::string avisoApertura(const plataforma::DispositivoCamara& d, const plataforma::FalloCamara& f) {
  switch (f.error) {
    case plataforma::ErrorCamara::sinPermiso: return PermisosCaptura::aviso(PermisoCaptura::camara);
    case plataforma::ErrorCamara::noEncontrada:
    case plataforma::ErrorCamara::desconectada:
      return T("No se encontró la cámara. Conéctala o elige otra en Propiedades.");
    case plataforma::ErrorCamara::enUso:
      return T("No se pudo abrir «{0}»: {1}", d.nombre, T("La cámara está en uso por otra aplicación."));
    // Leads to the final return, the one that shows the backend's own detail text.
    case plataforma::ErrorCamara::fallo: break;
  }
  return T("No se pudo abrir «{0}»: {1}", d.nombre, f.detalle);
}

}  // namespace

FuenteDispositivoVideo::FuenteDispositivoVideo(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {}

FuenteDispositivoVideo::~FuenteDispositivoVideo() {
  // The stream callbacks hold a plain `this`, so the streams are closed on their queue before any
  // member is destroyed, and the queue itself is stopped last.
  generacion_.fetch_add(1);
  colaSesion_.sync([this] { cerrarSesion(); });
  colaSesion_.detener();
}

void FuenteDispositivoVideo::iniciar() {
  FuenteCapturaBase::iniciar();
  arrancar();
}

void FuenteDispositivoVideo::detener() {
  FuenteCapturaBase::detener();
  parar();
}

void FuenteDispositivoVideo::ajustesCambiaron(const DiccionarioAjustes& /*anteriores*/) {
  // An inactive source opens nothing here; its next arrancar() reads the settings in force by
  // then.
  if (!activa()) return;
  parar();
  arrancar();
}

void FuenteDispositivoVideo::parar() {
  // Advancing before the wait makes queued builds return at their first check and lets one that is
  // opening a device notice the stop at its last check.
  generacion_.fetch_add(1);
  // Waits for a build in progress, so no capture outlives the stop.
  colaSesion_.sync([this] { cerrarSesion(); });
  // The audio callback uses the converter on its own thread, hence the lock. Resetting after the
  // close keeps the old capture's state out of the next one.
  std::lock_guard guardia(cerrojoConvertidor_);
  convertidor_.reiniciar();
}

void FuenteDispositivoVideo::cerrarSesion() {
  TRAVIA_COMPROBAR_SECUENCIA(enSesion_);
  // Cleared before the streams go, so that a frame or sample delivered during their teardown is
  // already refused.
  sesion_.store(0, std::memory_order_release);
  flujoAudio_.reset();
  flujo_.reset();
  // The exchange announces the loss of sound once, however many times the session is closed.
  if (conAudio_.exchange(false)) anunciarCambioAudio();
}

void FuenteDispositivoVideo::arrancar() {
  if (PermisosCaptura::estado(PermisoCaptura::camara) != EstadoPermisoCaptura::concedido) {
    establecerAviso([] { return PermisosCaptura::aviso(PermisoCaptura::camara); });
    return;
  }
  // The first start gets 1, so a running generation is never 0, the value of `sesion_` that means
  // no capture.
  const auto generacion = generacion_.fetch_add(1) + 1;
  // The settings are copied at the time of the start, and the weak pointer keeps a waiting build
  // from prolonging the source's life.
  colaSesion_.async([debil = weak_from_this(), ajustes = ajustes(), generacion] {
    auto yo = std::static_pointer_cast<FuenteDispositivoVideo>(debil.lock());
    if (yo) yo->construirSesion(ajustes, generacion);
  });
}

void FuenteDispositivoVideo::construirSesion(const DiccionarioAjustes& ajustes, std::uint64_t generacion) {
  TRAVIA_COMPROBAR_SECUENCIA(enSesion_);
  // If this start took 1 and a stop moved the counter to 2 before the queue got here, the build
  // ends without touching the device.
  if (!activa() || generacion_.load() != generacion) return;
  // A capture replaced while it runs would go on publishing: stop it first.
  cerrarSesion();
  const auto dispositivo = ListasCamara::dispositivoVideo(textoCaptura(ajustes, "dispositivo", ""));
  if (!dispositivo) {
    establecerAviso([] { return T("No se encontró la cámara. Conéctala o elige otra en Propiedades."); });
    return;
  }
  std::optional<plataforma::PeticionCamara> peticion;
  if (boolCaptura(ajustes, "usar_preajuste", true)) {
    peticion = EleccionFormatoCamara::formatoDePreajuste(*dispositivo, textoCaptura(ajustes, "preajuste", "alta"));
  } else {
    peticion = EleccionFormatoCamara::elegirFormato(
        *dispositivo, tamanoDesdeTextoCaptura(textoCaptura(ajustes, "resolucion", "")),
        numeroCaptura(ajustes, "fps", 30));
  }
  // Nothing fits: the device keeps to its own first format, as a device left unchanged would.
  if (!peticion && !dispositivo->formatos.empty()) {
    const auto& f = dispositivo->formatos.front();
    peticion = plataforma::PeticionCamara{f.codigo, f.ancho, f.alto,
                                          f.rangos.empty() ? plataforma::DuracionCuadro{} : f.rangos.front().duracionMinima};
  }
  // Still empty only when the device lists no formats at all.
  if (!peticion) {
    establecerAviso([nombre = dispositivo->nombre] {
      return T("No se pudo abrir «{0}»: {1}", nombre,
               T("La cámara no ofrece ningún formato de imagen que se pueda leer."));
    });
    return;
  }
  auto debil = std::weak_ptr<FuenteCapturaBase>(weak_from_this());
  plataforma::ManejadoresCamara manejadores{
      .alCuadro = [this, generacion](plataforma::CuadroCamara c) { recibirCuadro(std::move(c), generacion); },
      .alPerder =
          [this, debil, nombre = dispositivo->nombre, generacion](const plataforma::FalloCamara&) {
            // The stream's own thread cannot end the stream: the session queue does.
            colaSesion_.async([debil, nombre, generacion] {
              if (auto yo = std::static_pointer_cast<FuenteDispositivoVideo>(debil.lock()))
                yo->perderDispositivo(nombre, generacion);
            });
          },
  };
  auto flujo = plataforma::BackendCamara::actual()->abrir(*dispositivo, *peticion, std::move(manejadores));
  if (!flujo) {
    // The notice owns copies of the device and the error, so its text does not depend on locals of
    // this build.
    establecerAviso([d = *dispositivo, fallo = flujo.error()] { return avisoApertura(d, fallo); });
    return;
  }
  flujo_ = std::move(*flujo);
  const auto activo = flujo_->formatoActivo();
  {
    std::lock_guard guardia(cerrojoFormato_);
    // The floor of 0.001 s avoids dividing by a zero duration; a duration of 1/30 s is written as
    // "30 fps".
    formatoActivo_ = fmt::format("{} {}x{} {:.0f} fps", dispositivo->nombre, activo.ancho, activo.alto,
                                 1.0 / std::max(activo.duracion.segundos(), 0.001));
  }
  // Frames that arrive before this store are dropped. It precedes abrirAudio() so that the first
  // samples already find their generation running.
  sesion_.store(generacion, std::memory_order_release);
  const bool audio = boolCaptura(ajustes, "activar_audio", true) && abrirAudio(*dispositivo, generacion);
  // A stop that came while the device was opening wins.
  if (!activa() || generacion_.load() != generacion) {
    // The sound flag is not set yet at this point, so this close announces nothing to the engine.
    cerrarSesion();
    return;
  }
  if (audio) {
    conAudio_.store(true, std::memory_order_release);
    anunciarCambioAudio();
  }
  establecerAviso(std::nullopt);
}

bool FuenteDispositivoVideo::abrirAudio(const plataforma::DispositivoCamara& d, std::uint64_t generacion) {
  TRAVIA_COMPROBAR_SECUENCIA(enSesion_);
  if (d.rutaBus.empty() && d.rutaSysfs.empty()) return false;
  std::optional<std::string> entrada;
  // Takes the first input on the camera's own device; monitors are skipped because they carry what
  // an output plays.
  for (const auto& f : plataforma::ModeloDispositivosSonido::compartido()->fuentes()) {
    if (!f.esMonitor && plataforma::mismoAparato(d, f.rutaBus)) {
      entrada = f.nombre;
      break;
    }
  }
  if (!entrada) return false;
  plataforma::FlujoCapturaSonido::Opciones opciones;
  opciones.etiqueta = "quelmara.captura.camara.audio";
  opciones.dispositivo = *entrada;
  auto flujo = plataforma::FlujoCapturaSonido::abrir(opciones, [this, generacion](const plataforma::LecturaSonido& l) {
    if (sesion_.load(std::memory_order_acquire) != generacion) return;
    auto formato = FormatoPCM::desdeNombre(std::endian::native == std::endian::little ? "float32le" : "float32be",
                                           l.frecuencia, l.canales);
    if (!formato) return;
    const BufferPCM buffer{l.datos, l.bytes, l.canales};
    std::optional<BloqueAudio> bloque;
    {
      // The lock covers the conversion alone; the block is emitted after it is released, so a slow
      // listener does not hold up the reset in parar().
      std::lock_guard guardia(cerrojoConvertidor_);
      bloque = convertidor_.procesar({&buffer, 1}, *formato, l.marcos, Reloj::desdeHost(l.hostNs));
    }
    if (bloque) emitirAudio(*bloque);
  });
  // The picture runs without its sound rather than not at all.
  if (!flujo) return false;
  flujoAudio_ = std::move(*flujo);
  return true;
}

void FuenteDispositivoVideo::recibirCuadro(plataforma::CuadroCamara cuadro, std::uint64_t generacion) {
  if (sesion_.load(std::memory_order_acquire) != generacion) return;
  fotogramas_.fetch_add(1, std::memory_order_relaxed);
  publicarImagen(plataforma::Imagen::desdeBuffer(std::move(cuadro.buffer), true));
}

void FuenteDispositivoVideo::perderDispositivo(const std::string& nombre, std::uint64_t generacion) {
  TRAVIA_COMPROBAR_SECUENCIA(enSesion_);
  // A loss reported by a capture that has since been replaced carries an older number and must not
  // close the new one.
  if (sesion_.load(std::memory_order_acquire) != generacion) return;
  cerrarSesion();
  establecerAviso(
      [nombre] { return T("Se desconectó la cámara «{0}». Conéctala de nuevo o elige otra en Propiedades.", nombre); });
}

std::string FuenteDispositivoVideo::formatoActivo() const {
  std::lock_guard guardia(cerrojoFormato_);
  return formatoActivo_;
}

}  // namespace travia
