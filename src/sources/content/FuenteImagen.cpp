/*
 * Loads an image file on a serial queue and hands render threads either the published still
 * picture or the animation frame that the clock selects. A load runs from cargar through the queue
 * to cargado, which stores the result under the base class's lock and then publishes the first
 * frame. Requests for the picture also drive the file checks, and revisar goes back to cargar when
 * the date has changed. Both kinds of work are counted in cargando_, so each increment needs its
 * matching decrement.
 */
#include "sources/content/FuenteImagen.h"

#include <cmath>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "sources/FuncionesCaptura.h"

namespace travia {

namespace {
std::string nombreArchivo(const std::string& ruta) { return std::filesystem::path(ruta).filename().string(); }
}  // namespace

std::shared_ptr<FuenteImagen> FuenteImagen::crear(std::string tipo, const DiccionarioAjustes& ajustes,
                                                  FuenteTiempo reloj) {
  auto f = std::make_shared<FuenteImagen>(std::move(tipo), ajustes, std::move(reloj));
  f->cargar();
  return f;
}

// inicioAnimacion_ is initialised by calling reloj_, so reloj_ has to stay declared before it in
// the class.
FuenteImagen::FuenteImagen(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj)
    : FuenteCapturaBase(std::move(tipo), ajustes),
      reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })),
      inicioAnimacion_(reloj_()) {}

// The queue stops first, so no load finishes on a half-destroyed source.
FuenteImagen::~FuenteImagen() { cola_.detener(); }

std::string FuenteImagen::ruta() const { return rutaCaptura(textoCaptura(ajustes(), "archivo")); }

// Only a different "archivo" value causes a load; an entry missing both before and after counts as
// unchanged. Other settings can therefore change without decoding the file again.
void FuenteImagen::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto antes = anteriores.find("archivo");
  const auto a = ajustes();
  const auto ahora = a.find("archivo");
  const bool igual = (antes == anteriores.end() && ahora == a.end()) ||
                     (antes != anteriores.end() && ahora != a.end() && antes->second == ahora->second);
  if (!igual) cargar();
}

void FuenteImagen::iniciar() {
  FuenteCapturaBase::iniciar();
  bool vacia;
  {
    std::lock_guard l(cerrojoFuente());
    inicioAnimacion_ = reloj_();
    // There is nothing to show after detener has unloaded the picture or after a load that failed,
    // so starting again is also a fresh attempt at the file.
    vacia = !animacion_;
  }
  if (vacia) cargar();
}

void FuenteImagen::detener() {
  FuenteCapturaBase::detener();
  if (!boolCaptura(ajustes(), "descargar_no_visible", false)) return;
  {
    std::lock_guard l(cerrojoFuente());
    animacion_.reset();
  }
  publicarImagen(std::nullopt);
}

bool FuenteImagen::esAnimada() const {
  std::lock_guard l(cerrojoFuente());
  return animacion_ && animacion_->cuadros.size() > 1;
}

void FuenteImagen::cargar() {
  const std::string r = ruta();
  if (r.empty()) {
    establecerAviso([] { return T("Elige un archivo de imagen en Propiedades."); });
    return;
  }
  // Counted before queueing, so cargando() is already true when cargar returns and a caller can
  // wait on it straight away.
  cargando_.fetch_add(1, std::memory_order_acq_rel);
  // The queued work holds the source weakly: a waiting load does not keep it alive, and one that
  // starts after the source is gone returns without decoding.
  auto debil = std::weak_ptr<FuenteImagen>(std::static_pointer_cast<FuenteImagen>(shared_from_this()));
  const bool puesta = cola_.async([debil, r] {
    auto yo = debil.lock();
    if (!yo) return;
    auto fecha = CargadorImagenCaptura::fechaModificacion(r);
    auto animacion = CargadorImagenCaptura::cargar(r, 2000);
    yo->cargado(r, animacion ? std::make_shared<const CargadorImagenCaptura::Animacion>(std::move(*animacion)) : nullptr,
                fecha);
    // Only once the result is in place does the load stop counting.
    yo->cargando_.fetch_sub(1, std::memory_order_acq_rel);
  });
  // A job the queue did not take will never run its own decrement, and a count stuck above zero
  // would stop every later file check.
  if (!puesta) cargando_.fetch_sub(1, std::memory_order_acq_rel);
}

void FuenteImagen::cargado(const std::string& r, std::shared_ptr<const CargadorImagenCaptura::Animacion> animacion,
                           std::optional<std::filesystem::file_time_type> fecha) {
  // A newer choice of file is already on its way.
  if (ruta() != r) return;
  if (!animacion) {
    std::error_code e;
    if (std::filesystem::exists(r, e)) {
      establecerAviso([nombre = nombreArchivo(r)] { return T("No se pudo leer la imagen «{0}».", nombre); });
    } else {
      establecerAviso([nombre = nombreArchivo(r)] { return T("No se encontró la imagen «{0}».", nombre); });
    }
    return;
  }
  // The loader has to deliver at least one frame, since front() on an empty list is undefined.
  const auto primero = animacion->cuadros.front();
  {
    std::lock_guard l(cerrojoFuente());
    animacion_ = std::move(animacion);
    fecha_ = fecha;
    inicioAnimacion_ = reloj_();
  }
  publicarImagen(primero);
  establecerAviso(std::nullopt);
}

void FuenteImagen::revisar() {
  const std::string r = ruta();
  const auto fecha = CargadorImagenCaptura::fechaModificacion(r);
  bool recargar;
  {
    std::lock_guard l(cerrojoFuente());
    // A file whose date can't be read leaves the current picture alone. If no date was known at
    // load time, the first readable one triggers a reload.
    recargar = animacion_ && fecha && (!fecha_ || *fecha_ != *fecha);
  }
  if (recargar) cargar();
}

std::optional<plataforma::Imagen> FuenteImagen::imagenActual() {
  const double ahora = reloj_();
  // The interval must be more than one second: after a check at 104, a request at 104.5 does
  // nothing and one at 105.2 queues the next. A load in progress also holds the check back.
  if (ahora - ultimaRevision_.load(std::memory_order_acquire) > 1 && !cargando()) {
    ultimaRevision_.store(ahora, std::memory_order_release);
    // The check counts as work in progress, so no second one is queued
    // behind it and the load it may start follows without a gap.
    cargando_.fetch_add(1, std::memory_order_acq_rel);
    auto debil = std::weak_ptr<FuenteImagen>(std::static_pointer_cast<FuenteImagen>(shared_from_this()));
    const bool puesta = cola_.async([debil] {
      if (auto yo = debil.lock()) {
        yo->revisar();
        yo->cargando_.fetch_sub(1, std::memory_order_acq_rel);
      }
    });
    if (!puesta) cargando_.fetch_sub(1, std::memory_order_acq_rel);
  }
  std::shared_ptr<const CargadorImagenCaptura::Animacion> animacion;
  double inicio;
  {
    std::lock_guard l(cerrojoFuente());
    // The shared pointer is copied under the lock, so the frame search below can run without it
    // even if a reload replaces animacion_ meanwhile.
    if (animacion_ && animacion_->cuadros.size() > 1) animacion = animacion_;
    inicio = inicioAnimacion_;
  }
  if (animacion) {
    const double total = animacion->total();
    if (total > 0) {
      // With frames of 0.1, 0.1, 0.05 and 0.2 s, 0.57 s after the start leaves 0.12 in the 0.45 s
      // loop; taking off the first 0.1 lands on the second frame. fmod keeps the sign of its
      // dividend, so a clock behind the start needs the correction below.
      double e = std::fmod(ahora - inicio, total);
      if (e < 0) e += total;
      // The search stops at the last frame whatever remains of e, so rounding in the sums can't
      // run past the end.
      std::size_t i = 0;
      while (i + 1 < animacion->cuadros.size() && e >= animacion->duraciones[i]) e -= animacion->duraciones[i++];
      return animacion->cuadros[i];
    }
  }
  return FuenteCapturaBase::imagenActual();
}

}  // namespace travia
