/*
 * Holds what capture sources share: settings, the current picture and its size, a warning, audio
 * handlers and a count of lost samples. Settings are limited to the type's rows on the way in, and
 * at construction they are also laid over its defaults. Settings have one lock; the picture,
 * warning and handlers share another. Handlers are copied under the lock and called after it is
 * released, so they can call back into the source.
 */
#include "sources/FuenteCapturaBase.h"

#include <cmath>
#include <utility>

#include "sources/CatalogoFuentes.h"

namespace travia {

namespace {

// Every number a source reads is held here, where its settings arrive, to
// what its type's settings rows offer, so that no reader meets one no form
// could give; a NaN dropped here leaves the reader its default.
DiccionarioAjustes acotados(const std::string& tipo, DiccionarioAjustes ajustes) {
  // A type the catalogue does not list has no rows to limit by, so its settings pass unchanged.
  if (const auto fila = CatalogoFuentes::tipo(tipo)) acotarAjustesEsquema(ajustes, fila->propiedades);
  return ajustes;
}

DiccionarioAjustes sobreDefectos(const std::string& tipo, const DiccionarioAjustes& dados) {
  DiccionarioAjustes resultado;
  // Defaults go in first and given values replace them: a fuente_color given ancho 640 keeps alto
  // at its default 1080.
  if (const auto fila = CatalogoFuentes::tipo(tipo)) resultado = fila->ajustesPorDefecto;
  for (const auto& [clave, valor] : acotados(tipo, dados)) resultado.insert_or_assign(clave, valor);
  return resultado;
}

bool esFinita(const plataforma::Rect& r) {
  return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) && std::isfinite(r.maxY());
}

}  // namespace

// Members are initialised in the order the class declares them, so tipoFuente_ must stay declared
// before ajustes_, which reads it.
FuenteCapturaBase::FuenteCapturaBase(std::string tipo, const DiccionarioAjustes& ajustes)
    : tipoFuente_(std::move(tipo)), ajustes_(sobreDefectos(tipoFuente_, ajustes)) {}

FuenteCapturaBase::~FuenteCapturaBase() = default;

std::optional<std::string> FuenteCapturaBase::aviso() const {
  // Written outside the lock: the render threads take it for the picture.
  const Redaccion redactar = redaccionAviso();
  if (!redactar) return std::nullopt;
  return redactar();
}

Redaccion FuenteCapturaBase::redaccionAviso() const {
  std::scoped_lock cerrojo(cerrojoFuente_);
  return aviso_;
}

void FuenteCapturaBase::establecerAviso(Redaccion redactar) {
  std::optional<std::string> texto;
  if (redactar) texto = redactar();
  ManejadorAviso manejador;
  {
    std::scoped_lock cerrojo(cerrojoFuente_);
    // Stored even when it reads the same, so the newest way to write it holds.
    aviso_ = std::move(redactar);
    // The handler hears about changes of text, not each call: setting the same text twice
    // announces it once.
    if (avisoEscrito_ == texto) return;
    avisoEscrito_ = texto;
    manejador = alCambiarAviso_;
  }
  if (manejador) manejador(texto);
}

void FuenteCapturaBase::establecerAviso(std::optional<std::string> aviso) {
  // A fixed text becomes a writer that returns its own copy; no text becomes an empty writer,
  // which clears the warning.
  establecerAviso(aviso ? Redaccion([texto = *aviso] { return texto; }) : Redaccion());
}

void FuenteCapturaBase::establecerAlCambiarAudio(std::function<void()> manejador) {
  std::lock_guard cerrojo(cerrojoFuente_);
  alCambiarAudio_ = std::move(manejador);
}

void FuenteCapturaBase::anunciarCambioAudio() const {
  std::function<void()> manejador;
  {
    std::lock_guard cerrojo(cerrojoFuente_);
    manejador = alCambiarAudio_;
  }
  if (manejador) manejador();
}

ManejadorAviso FuenteCapturaBase::alCambiarAviso() const {
  std::scoped_lock cerrojo(cerrojoFuente_);
  return alCambiarAviso_;
}

void FuenteCapturaBase::establecerAlCambiarAviso(ManejadorAviso manejador) {
  std::scoped_lock cerrojo(cerrojoFuente_);
  alCambiarAviso_ = std::move(manejador);
}

DiccionarioAjustes FuenteCapturaBase::ajustes() const {
  std::scoped_lock cerrojo(cerrojoAjustes_);
  return ajustes_;
}

// Replaces the whole set without adding defaults, so a key left out is gone afterwards.
// ajustesCambiaron runs after the new settings are stored and the lock is free, and just when they
// differ.
void FuenteCapturaBase::establecerAjustes(DiccionarioAjustes ajustes) {
  ajustes = acotados(tipoFuente_, std::move(ajustes));
  DiccionarioAjustes anteriores;
  bool cambio = false;
  {
    std::scoped_lock cerrojo(cerrojoAjustes_);
    cambio = !(ajustes_ == ajustes);
    anteriores = std::exchange(ajustes_, std::move(ajustes));
  }
  if (cambio) ajustesCambiaron(anteriores);
}

void FuenteCapturaBase::modificarAjustes(const std::function<void(DiccionarioAjustes&)>& cambio) {
  // The change works on a copy with no lock held, so it may itself read ajustes().
  DiccionarioAjustes copia = ajustes();
  cambio(copia);
  establecerAjustes(std::move(copia));
}

void FuenteCapturaBase::ajustesCambiaron(const DiccionarioAjustes& /*anteriores*/) {}

Tamano FuenteCapturaBase::tamanoNativo() const {
  std::scoped_lock cerrojo(cerrojoFuente_);
  return tamano_;
}

std::optional<plataforma::Imagen> FuenteCapturaBase::imagenActual() {
  std::scoped_lock cerrojo(cerrojoFuente_);
  return imagen_;
}

ManejadorAudioFuente FuenteCapturaBase::alAudio() const {
  std::scoped_lock cerrojo(cerrojoFuente_);
  return alAudio_;
}

void FuenteCapturaBase::establecerAlAudio(ManejadorAudioFuente manejador) {
  std::scoped_lock cerrojo(cerrojoFuente_);
  alAudio_ = std::move(manejador);
}

// A picture at (10, 20) measuring 640x480 is moved by (-10, -20) and sets the size to 640x480.
// Without a picture, or with one whose bounds are not finite, the last size stays.
void FuenteCapturaBase::publicarImagen(std::optional<plataforma::Imagen> imagen) {
  std::optional<Tamano> tamano;
  if (imagen) {
    const plataforma::Rect extension = imagen->extension();
    if (esFinita(extension)) {
      // Compositing places a source by its size alone, so its picture must
      // start at the origin. A NaN origin is not zero either.
      if (!(extension.minX() == 0 && extension.minY() == 0)) {
        imagen = imagen->trasladada(-extension.minX(), -extension.minY());
      }
      tamano = Tamano{extension.ancho(), extension.alto()};
    }
  }
  // Picture and size change under the same lock hold, so no reader gets in between the two.
  std::scoped_lock cerrojo(cerrojoFuente_);
  imagen_ = std::move(imagen);
  if (tamano) tamano_ = *tamano;
}

void FuenteCapturaBase::fijarTamano(Tamano tamano) {
  std::scoped_lock cerrojo(cerrojoFuente_);
  tamano_ = tamano;
}

void FuenteCapturaBase::emitirAudio(const BloqueAudio& bloque) const {
  // Blocks without samples never reach the handler.
  if (bloque.muestras() < 1) return;
  ManejadorAudioFuente manejador = alAudio();
  if (manejador) manejador(bloque);
}

void FuenteCapturaBase::contarMuestrasPerdidas(std::int64_t muestras) {
  // Zero and negative counts are ignored, so the total cannot go down. Relaxed order is enough
  // because the counter guards no other data.
  if (muestras > 0) muestrasPerdidas_.fetch_add(muestras, std::memory_order_relaxed);
}

std::int64_t FuenteCapturaBase::muestrasPerdidas() const { return muestrasPerdidas_.load(std::memory_order_relaxed); }

void FuenteCapturaBase::iniciar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  establecerActiva(true);
}

void FuenteCapturaBase::detener() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  establecerActiva(false);
}

}  // namespace travia
