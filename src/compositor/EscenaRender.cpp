#include "compositor/EscenaRender.h"

#include <algorithm>
#include <limits>

#include "compositor/FuncionesComposicion.h"
#include "foundation/Reloj.h"
#include "foundation/Uuid.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;

namespace {
constexpr int kProfundidadMaxima = 7;
// Without a bound, scenes that each hold the next several times over (a wall of walls eight levels deep)
// compose millions of scenes per frame. A wall of eighty scenes, each holding two more, is a real
// show and stays whole (bench/escenas_bench.cpp: this many small scenes render in about half a 30 fps
// frame period on a loaded 8-core machine).
constexpr int kEscenasPorImagen = 256;
}  // namespace

bool EscenaRender::tomarCortada() { return cortada_.exchange(false, std::memory_order_relaxed); }

EscenaRender::EscenaRender(std::string n, Tamano t, bool g)
    : id(nuevoUuidTexto()), nombre(std::move(n)), tamano(t), esGrupo(g) {}

std::shared_ptr<ElementoEscena> EscenaRender::agregar(std::shared_ptr<FuenteMedios> fuente, std::string n) {
  auto e = std::make_shared<ElementoEscena>(std::move(fuente), std::move(n));
  std::scoped_lock cerrojo(cerrojoComposicion());
  elementos.push_back(e);
  return e;
}

void EscenaRender::agregar(std::shared_ptr<ElementoEscena> e, std::optional<long> i) {
  std::scoped_lock cerrojo(cerrojoComposicion());
  if (!i) {
    elementos.push_back(std::move(e));
    return;
  }
  const long n = static_cast<long>(elementos.size());
  elementos.insert(elementos.begin() + std::clamp(*i, 0L, n), std::move(e));
}

void EscenaRender::quitar(const std::shared_ptr<ElementoEscena>& e) {
  std::scoped_lock cerrojo(cerrojoComposicion());
  std::erase(elementos, e);
}

void EscenaRender::mover(const std::shared_ptr<ElementoEscena>& e, long i) {
  std::scoped_lock cerrojo(cerrojoComposicion());
  const auto it = std::find(elementos.begin(), elementos.end(), e);
  if (it == elementos.end()) return;
  auto guardado = *it;
  elementos.erase(it);
  const long n = static_cast<long>(elementos.size());
  elementos.insert(elementos.begin() + std::clamp(i, 0L, n), std::move(guardado));
}

void EscenaRender::subir(const std::shared_ptr<ElementoEscena>& e) {
  if (const auto i = indice(e)) mover(e, static_cast<long>(*i) + 1);
}

void EscenaRender::bajar(const std::shared_ptr<ElementoEscena>& e) {
  if (const auto i = indice(e)) mover(e, static_cast<long>(*i) - 1);
}

void EscenaRender::alFrente(const std::shared_ptr<ElementoEscena>& e) { mover(e, std::numeric_limits<long>::max()); }

void EscenaRender::alFondo(const std::shared_ptr<ElementoEscena>& e) { mover(e, 0); }

std::optional<std::size_t> EscenaRender::indice(const std::shared_ptr<ElementoEscena>& e) const {
  const auto it = std::find(elementos.begin(), elementos.end(), e);
  if (it == elementos.end()) return std::nullopt;
  return static_cast<std::size_t>(it - elementos.begin());
}

std::shared_ptr<ElementoEscena> EscenaRender::elemento(Punto p, bool incluirBloqueados) const {
  for (auto it = elementos.rbegin(); it != elementos.rend(); ++it) {
    const auto& e = *it;
    if (!e->visible || (e->bloqueado && !incluirBloqueados)) continue;
    if (e->contiene(p, tamano.alto)) return e;
  }
  return nullptr;
}

std::vector<std::shared_ptr<FuenteMedios>> EscenaRender::fuentesConAudio(bool soloVisibles) const {
  Recorrido r;
  fuentesConAudio(soloVisibles, 0, r);
  return std::move(r.salida);
}

void EscenaRender::fuentesConAudio(bool soloVisibles, int profundidad, Recorrido& r) const {
  if (profundidad > kProfundidadMaxima) return;
  // A scene already walked this shallow or shallower has nothing left to add: every source below it is in
  // the list. Skipping it keeps a scene reached along many paths from being walked once per path.
  auto [visita, nueva] = r.escenas.try_emplace(this, profundidad);
  if (!nueva && visita->second <= profundidad) return;
  visita->second = profundidad;
  auto& vistas = r.fuentes;
  auto& salida = r.salida;
  for (const auto& e : elementos) {
    if ((soloVisibles && !e->visible) || !e->fuente) continue;
    if (const auto* escena = dynamic_cast<const EscenaRender*>(e->fuente.get())) {
      escena->fuentesConAudio(soloVisibles, profundidad + 1, r);
    } else if (e->fuente->tieneAudio() && std::find(vistas.begin(), vistas.end(), e->fuente.get()) == vistas.end()) {
      vistas.push_back(e->fuente.get());
      salida.push_back(e->fuente);
    }
  }
}

Imagen EscenaRender::componer(ContextoRenderComposicion& c) {
  const Tamano lienzoAnterior = c.tamanoLienzo;
  const Rect superficie(0, 0, tamano.ancho, tamano.alto);
  if (c.profundidad > kProfundidadMaxima || c.escenasCompuestas >= kEscenasPorImagen) {
    // Told by the engine's next look; nothing here may allocate or log.
    cortada_.store(true, std::memory_order_relaxed);
    return imagenColorComposicion({0, 0, 0, 0}, superficie);
  }
  ++c.escenasCompuestas;
  ++c.profundidad;
  c.tamanoLienzo = tamano;
  Imagen imagen;
  {
    std::scoped_lock cerrojo(cerrojoComposicion());
    imagen = imagenColorComposicion(colorFondo.value_or(plataforma::ColorRGBA{0, 0, 0, 0}), superficie);
    for (std::size_t i = 0; i < elementos.size(); ++i) {
      const std::shared_ptr<ElementoEscena> e = elementos[i];
      imagen = e->dibujar(imagen, c);
    }
    imagen = imagen.recortada(superficie);
  }
  --c.profundidad;
  c.tamanoLienzo = lienzoAnterior;
  return imagen;
}

std::optional<Imagen> EscenaRender::imagenActual() {
  ContextoRenderComposicion c(MotorGraficoComposicion::compartido(), Reloj::ahora(), tamano, 30);
  return componer(c);
}

ManejadorAudioFuente EscenaRender::alAudio() const {
  std::scoped_lock cerrojo(cerrojoAudio_);
  return alAudio_;
}

void EscenaRender::establecerAlAudio(ManejadorAudioFuente m) {
  std::scoped_lock cerrojo(cerrojoAudio_);
  alAudio_ = std::move(m);
}

void EscenaRender::iniciar() {
  for (const auto& e : elementos) {
    if (e->fuente) e->fuente->iniciar();
  }
}

void EscenaRender::detener() {
  for (const auto& e : elementos) {
    if (e->fuente) e->fuente->detener();
  }
}

}  // namespace travia
