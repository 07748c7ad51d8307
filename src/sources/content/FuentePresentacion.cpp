/*
 * Each pull of imagenActual works out from the clock whether the next slide is due, moves on only
 * once that slide is decoded, and composes the transition from cached pictures already fitted to
 * the canvas. reconstruir turns the settings into paths and a canvas size and rewinds the show;
 * after that irA makes each change of slide, and pedir fills the cache through the serial queue.
 * They share the state guarded by cerrojo_. pedir takes that mutex itself, so callers pick an
 * index under the lock and ask after releasing it.
 */
#include "sources/content/FuentePresentacion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/image/Geometria.h"
#include "platform/image_decode/ImagenFija.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuncionesCaptura.h"
#include "sources/content/AjusteCambiado.h"
#include "sources/content/CarpetasMedios.h"

namespace travia {

namespace fs = std::filesystem;
using plataforma::Imagen;
using plataforma::Rect;
using plataforma::Transformacion;

namespace {

// irA records in every mode, but only anterior in random order reads the history back.
constexpr std::size_t kHistorialMaximo = 100;
constexpr std::size_t kCacheMaxima = 4;

// Uniform in 0 to n - 1; n must be at least 1, since an empty range is undefined for the
// distribution. One generator per thread lets several slideshows draw without sharing a lock.
int azar(int n) {
  static thread_local std::mt19937 generador{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, n - 1)(generador);
}

// Nearest whole pixel, halves away from zero.
double redondear(double v) { return std::round(v); }

// An unknown value counts as "bucle", so callers need to compare only with the other two modes.
std::string modoReproduccion(const DiccionarioAjustes& a) {
  const std::string m = textoCaptura(a, "modo_reproduccion", "bucle");
  return m == "una_vez" || m == "aleatorio" ? m : "bucle";
}

}  // namespace

FuentePresentacion::FuentePresentacion(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuentePresentacion(std::move(tipo), ajustes, nullptr) {}

// An empty clock function falls back to Reloj::ahora, which is how the two-argument constructor
// gets the media clock.
FuentePresentacion::FuentePresentacion(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj)
    : FuenteCapturaBase(std::move(tipo), ajustes),
      reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })) {
  inicio_ = reloj_();
  reconstruir();
}

// Runs before any member is destroyed, so the queue is told to stop while the mutex and the cache
// still exist.
FuentePresentacion::~FuentePresentacion() { cola_.detener(); }

std::vector<std::string> FuentePresentacion::expandir(const std::vector<std::string>& entradas) {
  const auto& ext = CatalogoFuentes::extensionesImagen;
  const std::vector<std::string_view> extensiones(ext.begin(), ext.end());
  std::vector<std::string> salida;
  for (const auto& entrada : entradas) {
    const std::string ruta = rutaCaptura(entrada);
    // With an error code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code e;
    if (fs::is_directory(ruta, e)) {
      auto archivos = archivosDeCarpeta(ruta, extensiones);
      salida.insert(salida.end(), archivos.begin(), archivos.end());
    } else if (std::find(extensiones.begin(), extensiones.end(), extensionMinuscula(ruta)) != extensiones.end()) {
      // Only the extension is checked here. A missing or broken file still takes a slide index,
      // and its failure shows up when it is decoded.
      salida.push_back(ruta);
    }
  }
  return salida;
}

Imagen FuentePresentacion::ajustar(const Imagen& imagen, Tamano lienzo) {
  const Rect e = imagen.extension();
  // Neither kind of extent gives a usable scale: one would divide by zero, the other has no finite
  // size.
  if (e.esVacio() || e.esInfinito()) return imagen;
  // The smaller ratio makes the whole picture fit. For 48x64 on a 64x48 canvas it is min(1.33,
  // 0.75) = 0.75, giving 36x48 with dx = 14 and dy = 0.
  const double s = std::min(lienzo.ancho / e.ancho(), lienzo.alto / e.alto());
  const double dx = redondear((lienzo.ancho - e.ancho() * s) / 2);
  const double dy = redondear((lienzo.alto - e.alto() * s) / 2);
  // The corner goes to the origin first, because scaling would otherwise multiply the picture's
  // own offset too and spoil the centring.
  return imagen.trasladada(-e.x(), -e.y())
      .transformada(Transformacion::escala(s, s), true)
      .trasladada(dx, dy)
      .recortada(Rect(0, 0, lienzo.ancho, lienzo.alto));
}

double FuentePresentacion::tiempoTransicion(const DiccionarioAjustes& a) const {
  if (textoCaptura(a, "transicion", "desvanecimiento") == "corte") return 0;
  // The setting is in milliseconds, the result in seconds; a negative speed becomes 0, which means
  // no transition.
  return std::max(numeroCaptura(a, "velocidad_transicion", 700) / 1000.0, 0.0);
}

Tamano FuentePresentacion::tamanoNativo() const {
  std::lock_guard b(cerrojo_);
  return lienzo_;
}

// Both numbers are read under one lock, so the index belongs to the list that was counted.
std::pair<int, int> FuentePresentacion::diapositiva() const {
  std::lock_guard b(cerrojo_);
  return {actual_, static_cast<int>(archivos_.size())};
}

bool FuentePresentacion::decodificando() const {
  std::lock_guard b(cerrojo_);
  return !pidiendo_.empty();
}

// Reads folders and image sizes before taking cerrojo_, so render threads do not wait on the disk,
// then swaps in the whole new state at once.
void FuentePresentacion::reconstruir() {
  const auto a = ajustes();
  auto archivos = expandir(listaCaptura(a, "archivos"));
  Tamano lienzo{0, 0};
  if (auto t = tamanoDesdeTextoCaptura(textoCaptura(a, "tamano", "automatico"))) {
    lienzo = *t;
  } else {
    for (const auto& ruta : archivos) {
      if (auto t2 = plataforma::tamanoImagenFija(ruta)) {
        // Width and height grow separately, so 64x48 and 48x64 together give a 64x64 canvas.
        lienzo.ancho = std::max(lienzo.ancho, static_cast<double>(t2->ancho));
        lienzo.alto = std::max(lienzo.alto, static_cast<double>(t2->alto));
      }
    }
    // Reached when no file yielded a size, including an empty list.
    if (!(lienzo.ancho > 0)) lienzo = Tamano{1920, 1080};
  }
  const double ahora = reloj_();
  const double tt = tiempoTransicion(a);
  std::optional<int> siguiente;
  {
    std::lock_guard b(cerrojo_);
    archivos_ = std::move(archivos);
    lienzo_ = lienzo;
    cache_.clear();
    pidiendo_.clear();
    const int n = static_cast<int>(archivos_.size());
    // The n > 0 test keeps azar from being called with an empty range.
    actual_ = modoReproduccion(a) == "aleatorio" && n > 0 ? azar(n) : 0;
    previa_.reset();
    historial_.clear();
    aleatorioSiguiente_.reset();
    terminado_ = false;
    // The first slide has nothing to fade from, so its transition counts as already over. With 0.7
    // s of fade and 8 s of hold it starts at 0.7 s elapsed and is due at 8.7, that is, 8 s from
    // now.
    inicio_ = ahora - tt;
  }
  fijarTamano(lienzo);
  bool vacia;
  {
    std::lock_guard b(cerrojo_);
    vacia = archivos_.empty();
  }
  establecerAviso(vacia ? Redaccion([] { return T("Agrega imágenes o una carpeta en Propiedades."); }) : Redaccion());
  int actual;
  {
    std::lock_guard b(cerrojo_);
    actual = actual_;
  }
  pedir(actual);
  {
    std::lock_guard b(cerrojo_);
    siguiente = siguienteSinCerrojo();
  }
  pedir(siguiente);
}

// Call with cerrojo_ held. Returns nothing for an empty list or after the last slide of "una_vez";
// imagenActual takes the latter as the end of the show.
std::optional<int> FuentePresentacion::siguienteSinCerrojo() {
  const int n = static_cast<int>(archivos_.size());
  if (n == 0) return std::nullopt;
  const std::string modo = modoReproduccion(ajustes());
  if (modo == "aleatorio") {
    // The draw is kept until irA clears it, so the slide decoded ahead is the one shown next,
    // however many pulls ask in between.
    if (aleatorioSiguiente_) return aleatorioSiguiente_;
    int i = azar(n);
    while (n > 1 && i == actual_) i = azar(n);
    aleatorioSiguiente_ = i;
    return i;
  }
  if (modo == "una_vez") return actual_ + 1 < n ? std::optional<int>(actual_ + 1) : std::nullopt;
  return (actual_ + 1) % n;
}

// Call with cerrojo_ held and an index inside archivos_. Clearing terminado_ here is what lets
// siguiente and anterior revive a finished show.
void FuentePresentacion::irA(int indice, double ahora) {
  previa_ = actual_;
  historial_.push_back(actual_);
  if (historial_.size() > kHistorialMaximo) historial_.pop_front();
  actual_ = indice;
  aleatorioSiguiente_.reset();
  inicio_ = ahora;
  terminado_ = false;
}

// Queues one decode unless the slide is cached or already on its way, so it can be called on every
// pull. An index outside the list is ignored.
void FuentePresentacion::pedir(std::optional<int> indice) {
  if (!indice) return;
  // Built and not yet owned (the constructor's own rebuild): the first pull
  // asks again.
  auto debil = weak_from_this();
  if (debil.expired()) return;
  std::string ruta;
  Tamano lienzo;
  {
    std::lock_guard b(cerrojo_);
    if (*indice < 0 || *indice >= static_cast<int>(archivos_.size()) || cache_.contains(*indice) ||
        pidiendo_.contains(*indice))
      return;
    pidiendo_.insert(*indice);
    ruta = archivos_[static_cast<std::size_t>(*indice)];
    lienzo = lienzo_;
  }
  const int i = *indice;
  // The job holds copies and a weak reference, so a waiting decode does not keep the source alive
  // and reads the files without the lock.
  cola_.async([debil, ruta, lienzo, i] {
    auto buffer = plataforma::decodificarImagenFija(ruta);
    // A file that cannot be decoded is cached as an empty picture. Without an entry it would be
    // asked for again on each pull and the show could never move past it.
    const Imagen ajustada = buffer ? ajustar(Imagen::desdeBuffer(std::move(buffer)), lienzo) : Imagen::vacia();
    auto base = debil.lock();
    if (!base) return;
    auto& yo = static_cast<FuentePresentacion&>(*base);
    std::lock_guard b(yo.cerrojo_);
    yo.pidiendo_.erase(i);
    // The list may have been rebuilt while this ran; the picture is kept only if index i still
    // names the same path.
    if (i >= static_cast<int>(yo.archivos_.size()) || yo.archivos_[static_cast<std::size_t>(i)] != ruta) return;
    yo.cache_.insert_or_assign(i, ajustada);
    // A fifth entry triggers a sweep that leaves at most three: the current slide, the one just
    // decoded and the one being faded out.
    if (yo.cache_.size() > kCacheMaxima) {
      std::erase_if(yo.cache_, [&](const auto& par) {
        return par.first != yo.actual_ && par.first != i && (!yo.previa_ || par.first != *yo.previa_);
      });
    }
  });
}

std::optional<Imagen> FuentePresentacion::imagenActual() {
  const double ahora = reloj_();
  const auto a = ajustes();
  const double tt = tiempoTransicion(a);
  std::unique_lock b(cerrojo_);
  if (archivos_.empty()) return std::nullopt;
  // While paused, time stands at the moment of the pause, which freezes a transition halfway as
  // well.
  const double t = pausado_ ? pausadoEn_ : ahora;
  if (textoCaptura(a, "modo_diapositivas", "automatico") == "automatico" && !pausado_ && !terminado_) {
    const double mantener = std::max(numeroCaptura(a, "tiempo_diapositiva", 8000) / 1000.0, 0.05);
    // The hold begins after the transition: with 8 s and 0.7 s the change comes 8.7 s after
    // inicio_.
    if (t - inicio_ >= mantener + tt) {
      const auto siguiente = siguienteSinCerrojo();
      if (!siguiente) {
        terminado_ = true;
      } else if (cache_.contains(*siguiente)) {
        // Moving only to a decoded slide means a slow decode prolongs the current one instead of
        // leaving a gap. The new slide's time runs from this pull.
        irA(*siguiente, ahora);
      } else {
        // pedir locks cerrojo_ itself. Other threads may change the show meanwhile, so the cache
        // lookups come after the lock is back.
        b.unlock();
        pedir(siguiente);
        b.lock();
      }
    }
  }
  if (terminado_ && boolCaptura(a, "ocultar_al_terminar", false)) return std::nullopt;
  const auto itActual = cache_.find(actual_);
  std::optional<Imagen> imagen = itActual != cache_.end() ? std::optional<Imagen>(itActual->second) : std::nullopt;
  std::optional<Imagen> previa;
  if (previa_) {
    if (auto it = cache_.find(*previa_); it != cache_.end()) previa = it->second;
  }
  const double p = tt > 0 ? std::clamp((t - inicio_) / tt, 0.0, 1.0) : 1.0;
  const auto siguiente = siguienteSinCerrojo();
  const int actual = actual_;
  const Tamano lienzo = lienzo_;
  b.unlock();

  if (!imagen) {
    // The current slide is asked for before the next because the queue is serial; until it arrives
    // the previous picture stands in.
    pedir(actual);
    pedir(siguiente);
    return previa;
  }
  pedir(siguiente);
  if (!previa || p >= 1) return imagen;
  // Eases in and out: p = 0.25 gives 2.5 * 0.0625 = 0.156, and p = 0.5 gives 0.5.
  const double e = (3 - 2 * p) * p * p;
  const Rect marco(0, 0, lienzo.ancho, lienzo.alto);
  const std::string transicion = textoCaptura(a, "transicion", "desvanecimiento");
  if (transicion == "corte") return imagen;
  // The new slide comes in from the right over a still one; on a 1920 canvas at e = 0.5 its left
  // edge is at 960.
  if (transicion == "deslizar")
    return imagen->trasladada(redondear((1 - e) * lienzo.ancho), 0).sobre(*previa).recortada(marco);
  // Here the old slide leaves to the left as the new one enters, both moved by the same eased
  // progress.
  if (transicion == "diapositiva") {
    const Imagen sale = previa->trasladada(redondear(-e * lienzo.ancho), 0);
    return imagen->trasladada(redondear((1 - e) * lienzo.ancho), 0).sobre(sale).recortada(marco);
  }
  return Imagen::disolver(*previa, *imagen, e).recortada(marco);
}

void FuentePresentacion::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto a = ajustes();
  // Only these settings alter the list, the canvas or the order. Timing and transition are read on
  // each pull, so changing them does not rewind the show.
  if (ajusteCambiado(a, anteriores, "archivos") || ajusteCambiado(a, anteriores, "tamano") ||
      ajusteCambiado(a, anteriores, "modo_reproduccion"))
    reconstruir();
}

void FuentePresentacion::reanudarSinCerrojo(double ahora) {
  // Shifting the start by the length of the pause keeps the elapsed time: started at 100, paused
  // at 103 and resumed at 113, it becomes 110, still 3 s in.
  inicio_ += ahora - pausadoEn_;
  pausado_ = false;
}

void FuentePresentacion::pausarSinCerrojo(double ahora) {
  pausado_ = true;
  pausadoEn_ = ahora;
}

void FuentePresentacion::iniciar() {
  FuenteCapturaBase::iniciar();
  const std::string c = textoCaptura(ajustes(), "comportamiento", "siempre");
  if (c == "detener_reiniciar") {
    // Called without the lock, which reconstruir takes itself.
    reconstruir();
  } else if (c == "pausar_reanudar") {
    std::lock_guard b(cerrojo_);
    if (pausado_) reanudarSinCerrojo(reloj_());
  }
}

void FuentePresentacion::detener() {
  FuenteCapturaBase::detener();
  if (textoCaptura(ajustes(), "comportamiento", "siempre") == "pausar_reanudar") {
    std::lock_guard b(cerrojo_);
    // A show already paused keeps its earlier pause moment, so the time since then is not counted
    // as played.
    if (!pausado_) pausarSinCerrojo(reloj_());
  }
}

EstadoReproduccionCaptura FuentePresentacion::estadoReproduccion() const {
  std::lock_guard b(cerrojo_);
  if (archivos_.empty()) return EstadoReproduccionCaptura::detenido;
  // Tested before the pause, so a finished show reports terminado even when paused.
  if (terminado_) return EstadoReproduccionCaptura::terminado;
  if (pausado_) return EstadoReproduccionCaptura::pausado;
  return EstadoReproduccionCaptura::reproduciendo;
}

void FuentePresentacion::reproducirPausar() {
  const double ahora = reloj_();
  std::lock_guard b(cerrojo_);
  if (pausado_) {
    reanudarSinCerrojo(ahora);
  } else {
    pausarSinCerrojo(ahora);
  }
}

// There is no stopped state of its own for a show with slides: it is rewound and left paused, and
// reports pausado.
void FuentePresentacion::detenerReproduccion() {
  reconstruir();
  const double ahora = reloj_();
  std::lock_guard b(cerrojo_);
  if (!pausado_) pausarSinCerrojo(ahora);
}

void FuentePresentacion::siguiente() {
  const double ahora = reloj_();
  int actual;
  {
    std::lock_guard b(cerrojo_);
    const int n = static_cast<int>(archivos_.size());
    if (n == 0) return;
    const auto s = siguienteSinCerrojo();
    // At the end of "una_vez" there is no next slide, so the command wraps to the first.
    irA(s ? *s : (actual_ + 1) % n, ahora);
    // The pause moment moves with the new start; otherwise resuming would add time from before
    // this slide and push its start into the future.
    if (pausado_) pausadoEn_ = inicio_;
    actual = actual_;
  }
  pedir(actual);
}

void FuentePresentacion::anterior() {
  const double ahora = reloj_();
  int actual;
  {
    std::lock_guard b(cerrojo_);
    const int n = static_cast<int>(archivos_.size());
    if (n == 0) return;
    int destino = actual_;
    // In list order the previous slide follows from the index, wrapping from the first to the
    // last; random order needs the history, and with none left the current slide starts again.
    if (modoReproduccion(ajustes()) != "aleatorio") {
      destino = actual_ == 0 ? n - 1 : actual_ - 1;
    } else if (!historial_.empty()) {
      destino = historial_.back();
      historial_.pop_back();
    }
    // A step back never records the slide it leaves.
    const auto historial = historial_;
    // irA pushes the slide being left, so the history is put back afterwards; otherwise the next
    // step back would return to it.
    irA(destino, ahora);
    historial_ = historial;
    if (pausado_) pausadoEn_ = inicio_;
    actual = actual_;
  }
  pedir(actual);
}

}  // namespace travia
