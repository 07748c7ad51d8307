/*
 * Provides media sources with predictable pictures: a flat colour, a sliding pattern, and a stored
 * image whose requests are recorded. They share a base that guards its size, settings and audio
 * callback with a mutex and hands out copies. The recording source has a second mutex for its call
 * list and image, because the base's is private.
 */
#include "testing/media_sources/FuentesPrueba.h"

#include <cmath>
#include <cstdint>

#include "platform/image/Geometria.h"

namespace travia::pruebas {

using plataforma::Imagen;
using plataforma::Rect;

// The audio flag is fixed here and const, which is why tieneAudio can read it without the lock.
FuentePruebaBase::FuentePruebaBase(Tamano t, bool a) : tamano_(t), conAudio_(a) {}

void FuentePruebaBase::establecerTamano(Tamano t) {
  std::scoped_lock c(cerrojo_);
  tamano_ = t;
}
Tamano FuentePruebaBase::tamanoNativo() const {
  std::scoped_lock c(cerrojo_);
  return tamano_;
}
// Returns a copy, so the caller can invoke the handler after the lock has been released.
ManejadorAudioFuente FuentePruebaBase::alAudio() const {
  std::scoped_lock c(cerrojo_);
  return alAudio_;
}
void FuentePruebaBase::establecerAlAudio(ManejadorAudioFuente m) {
  std::scoped_lock c(cerrojo_);
  alAudio_ = std::move(m);
}
DiccionarioAjustes FuentePruebaBase::ajustes() const {
  std::scoped_lock c(cerrojo_);
  return ajustes_;
}
void FuentePruebaBase::establecerAjustes(DiccionarioAjustes a) {
  std::scoped_lock c(cerrojo_);
  ajustes_ = std::move(a);
}

FuenteColorPrueba::FuenteColorPrueba(plataforma::ColorRGBA color, Tamano t, bool infinita)
    : FuentePruebaBase(t), color_(color), infinita_(infinita) {}

std::optional<Imagen> FuenteColorPrueba::imagenActual() {
  // Taken once under the lock, so width and height belong to the same setting even if another
  // thread resizes the source.
  const Tamano t = tamanoNativo();
  if (infinita_) return Imagen::color(color_);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(t.ancho > 0 && t.alto > 0)) return std::nullopt;
  return Imagen::color(color_).recortada(Rect(0, 0, t.ancho, t.alto));
}

// The pixels take the size given here; a later establecerTamano changes the reported size but not
// the picture. With a size below one pixel, base_ stays default-constructed.
FuentePatronPrueba::FuentePatronPrueba(Tamano t, int paso) : FuentePruebaBase(t), paso_(paso) {
  const int w = static_cast<int>(t.ancho), h = static_cast<int>(t.alto);
  if (w <= 0 || h <= 0) return;
  const std::size_t fila = static_cast<std::size_t>(w) * 4;
  auto bgra = std::make_shared<std::vector<std::uint8_t>>(fila * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = bgra->data() + static_cast<std::size_t>(y) * fila + static_cast<std::size_t>(x) * 4;
      // Stays below 255 because y < h: four rows give 0, 63, 127 and 191.
      p[0] = static_cast<std::uint8_t>(255 * y / h);
      // The mask makes this channel repeat: x = 100 on row 0 gives 300, stored as 44.
      p[1] = static_cast<std::uint8_t>((x * 3 + y) & 0xFF);
      p[2] = static_cast<std::uint8_t>(255 * x / w);
      p[3] = 255;
    }
  }
  base_ = Imagen::desdeMapaBits(w, h, fila, std::move(bgra), true);
}

std::optional<Imagen> FuentePatronPrueba::imagenActual() {
  const double w = base_.extension().ancho();
  if (!(w > 0)) return std::nullopt;
  // fetch_add returns the earlier count, so the first picture is unshifted. With a width of 100
  // and a step of 8, count 12 shifts by 96 and count 13 by 4.
  const double desplazamiento = std::fmod(static_cast<double>(llamadas_.fetch_add(1) * paso_), w);
  // Two copies side by side, so the picture wraps around instead of emptying.
  const Imagen izquierda = base_.trasladada(-desplazamiento, 0);
  // At a shift of 96 of 100, the left copy covers up to column 4 and this one continues from
  // there; the crop removes what lies outside.
  const Imagen derecha = base_.trasladada(w - desplazamiento, 0);
  return derecha.sobre(izquierda).recortada(base_.extension());
}

FuenteRegistroPrueba::FuenteRegistroPrueba(Tamano t, bool conAudio, std::optional<Imagen> imagen)
    : FuentePruebaBase(t, conAudio), imagen_(std::move(imagen)) {}

std::optional<Imagen> FuenteRegistroPrueba::imagenActual() {
  // Atomic, so imagenesPedidas can read the total without waiting for the lock.
  imagenes_.fetch_add(1);
  std::scoped_lock c(cerrojoLlamadas_);
  llamadas_.emplace_back("imagenActual");
  return imagen_;
}

void FuenteRegistroPrueba::iniciar() {
  std::scoped_lock c(cerrojoLlamadas_);
  llamadas_.emplace_back("iniciar");
}

void FuenteRegistroPrueba::detener() {
  std::scoped_lock c(cerrojoLlamadas_);
  llamadas_.emplace_back("detener");
}

std::vector<std::string> FuenteRegistroPrueba::llamadas() const {
  std::scoped_lock c(cerrojoLlamadas_);
  return llamadas_;
}

void FuenteRegistroPrueba::establecerImagen(std::optional<Imagen> imagen) {
  // The lock is the one imagenActual holds while it copies the image, so a picture is never
  // replaced halfway through a copy.
  std::scoped_lock c(cerrojoLlamadas_);
  imagen_ = std::move(imagen);
}

}  // namespace travia::pruebas
