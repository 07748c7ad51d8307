/*
 * Edits the elements and sources of the collection by writing changes into the document through
 * `modificarColeccion`. Structural edits such as placing, removing and reordering go to the
 * document alone, while `transformar` changes the live item first and then copies its transform
 * back. Placing a source writes the source, then its element, then the selection, and leaves a
 * delayed check that may shrink the element to the canvas. Element lists are stored bottom first,
 * so the end of a list is the top of the scene.
 */
#include "engine/editing/ElementosMotor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "compositor/LienzoRender.h"
#include "engine/documents/DocumentosMotor.h"
#include "engine/editing/EscenasMotor.h"
#include "engine/editing/SeleccionMotor.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "foundation/Idioma.h"
#include "platform/queues/ColaPrincipal.h"
#include "sources/CatalogoFuentes.h"

namespace travia {
namespace {

// A new element is looked at this long after it was placed, and again as
// often while its source shows no picture yet.
constexpr double kEsperaAjuste = 0.4;
// Counts the looks after the first: eleven in all, the last about 11 × 0.4 = 4.4 s after placing.
constexpr int kReintentosAjuste = 10;

// The transform a live item hands back to its definition.
struct Transformacion {
  Punto posicion;
  Tamano escala;
  double rotacion = 0;
  AlineacionElemento alineacion = AlineacionElemento::arribaIzquierda;
  TipoAjusteCaja caja = TipoAjusteCaja::ninguno;
  Tamano tamanoCaja;

  static Transformacion de(const ElementoEscena& x) {
    // Filled by position, so the values must follow the order in which the fields are declared.
    return {x.posicion, x.escala, x.rotacion, x.alineacion, x.tipoCaja, x.tamanoCaja};
  }
  void aplicarA(DefinicionElemento& d) const {
    d.posicion = posicion;
    d.escala = escala;
    d.rotacion = rotacion;
    d.alineacion = alineacion;
    d.caja = caja;
    d.tamanoCaja = tamanoCaja;
  }
  // One NaN or infinity among the seven numbers is enough to refuse the whole transform.
  bool finita() const {
    for (double v : {posicion.x, posicion.y, escala.ancho, escala.alto, rotacion, tamanoCaja.ancho, tamanoCaja.alto}) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
};

// Whether scene `de` shows scene `buscada` at any depth.
bool contieneEscena(const Coleccion& c, const Uuid& de, const Uuid& buscada, std::set<Uuid>& vistas) {
  // A scene already visited is not searched again. This ends the recursion even on a cycle, and a
  // scene reached by two paths costs one search.
  if (!vistas.insert(de).second) return false;
  const auto escena = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == de; });
  // An element's `fuente` may name a plain source instead of a scene; nothing is nested under it,
  // so that branch ends here.
  if (escena == c.escenas.end()) return false;
  for (const auto& e : escena->elementos) {
    if (e.fuente == buscada || contieneEscena(c, e.fuente, buscada, vistas)) return true;
  }
  return false;
}

}  // namespace

ElementosMotor::ElementosMotor(Contexto contexto) : c_(std::move(contexto)) {}

const Coleccion& ElementosMotor::coleccion() const { return c_.documentos.coleccion(); }

std::vector<DefinicionElemento> ElementosMotor::elementos(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = c_.escenas.escenaEditada(o);
  if (!id) return {};
  auto escena = coleccion().escena(*id);
  if (!escena) return {};
  // Turns the stored order, bottom first, into the topmost-first order callers get; only this
  // local result is reversed, not the document.
  std::reverse(escena->elementos.begin(), escena->elementos.end());
  return std::move(escena->elementos);
}

std::optional<DefinicionElemento> ElementosMotor::definicionElemento(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return c_.documentos.elemento(id);
}

bool ElementosMotor::admiteEscenaAnidada(const Uuid& escena, Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = c_.escenas.escenaEditada(o);
  if (!editada || escena == *editada) return false;
  std::set<Uuid> vistas;
  // The question runs from the candidate down to the edited scene. If A shows B and B is being
  // edited, A is refused, because B inside A would close a loop.
  return !contieneEscena(coleccion(), escena, *editada, vistas);
}

std::optional<Uuid> ElementosMotor::agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                                  std::optional<Uuid> existente, Orientacion o,
                                                  const DiccionarioAjustes& ajustes) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = c_.escenas.escenaEditada(o);
  // The edited id may name a scene the collection lacks. Checking before the first write keeps a
  // refused call from leaving a source without an element.
  if (!editada || !coleccion().escena(*editada)) return std::nullopt;
  Uuid fuente;
  if (existente) {
    // A scene inside itself would draw nothing there and hide the mistake.
    if (coleccion().escena(*existente) && !admiteEscenaAnidada(*existente, o)) return std::nullopt;
    fuente = *existente;
  } else {
    const auto* fila = CatalogoFuentes::tipo(tipo);
    const std::string base =
        nombre && !nombre->empty() ? *nombre : (fila ? T(fila->nombre) : T("elemento::Fuente"));
    std::string candidato = base;
    auto ocupado = [&](const std::string& n) {
      return std::any_of(coleccion().fuentes.begin(), coleccion().fuentes.end(),
                         [&](const DefinicionFuente& f) { return f.nombre == n; });
    };
    // Numbers are added to the base, not to the last attempt: "Fondo", "Fondo 2", "Fondo 3".
    for (int contador = 2; ocupado(candidato); ++contador) candidato = base + " " + std::to_string(contador);
    DefinicionFuente nueva{.tipo = tipo, .nombre = candidato, .ajustes = fila ? fila->ajustesPorDefecto : DiccionarioAjustes{}};
    // Overrides key by key: a default whose key the caller does not give stays as it is.
    for (const auto& [clave, valor] : ajustes) nueva.ajustes[clave] = valor;
    // The id is read before `nueva` is moved into the collection, and the source goes in ahead of
    // the element that names it.
    fuente = nueva.id;
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.fuentes.push_back(std::move(nueva)); });
  }
  DefinicionElemento elemento{.fuente = fuente};
  const Uuid id = elemento.id;
  c_.documentos.modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == *editada; });
    if (it != c.escenas.end()) it->elementos.push_back(std::move(elemento));
  });
  // Comes after the element is in the document, so the selection names something that exists. It
  // is also how a caller finds the new element, since the return value is the source's id.
  c_.seleccion.establecerSeleccion(o, id);
  c_.seleccion.establecerLienzoEditado(o);
  ajustarSiNoCabe(id, o, kReintentosAjuste);
  return fuente;
}

// Fits a new element into the canvas once its source shows a picture larger
// than the canvas; one within a pixel keeps the new element's values.
void ElementosMotor::ajustarSiNoCabe(const Uuid& id, Orientacion o, int intentos) {
  // The task captures the id and not the item, and touches `this` only after `vida` has been
  // locked: both element and owner may be gone by then.
  plataforma::ColaPrincipal::despuesDe(kEsperaAjuste, [vida = c_.vida, this, id, o, intentos] {
    const auto viva = vida.lock();
    if (!viva) return;
    const auto item = c_.vivos.elemento(id);
    // An element removed meanwhile, or one with no live source, ends the checks without another
    // try.
    if (!item || !item->fuente) return;
    const Tamano tamano = item->fuente->tamanoNativo();
    const FormatoVideo lienzo = c_.compositor.lienzo(o)->formato();
    const Tamano canvas{static_cast<double>(lienzo.ancho), static_cast<double>(lienzo.alto)};
    if (tamano.ancho < 1 || tamano.alto < 1) {
      // Each repeat passes on one try fewer, so a source that stays without a size stops being
      // asked.
      if (intentos > 0) ajustarSiNoCabe(id, o, intentos - 1);
      return;
    }
    // Either side is enough. On a 64×36 canvas a 65×37 picture is left alone, while 66×10 is
    // fitted for its width.
    if (tamano.ancho > canvas.ancho + 1 || tamano.alto > canvas.alto + 1) {
      transformar(id, [&](ElementoEscena& x) { x.ajustarALienzo(canvas, TipoAjusteCaja::escalarDentro); });
    }
  });
}

void ElementosMotor::quitarElemento(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion().escenas.size(); ++i) {
    c_.documentos.modificarColeccion([&](Coleccion& c) {
      std::erase_if(c.escenas[i].elementos, [&](const DefinicionElemento& e) { return e.id == id; });
    });
  }
  // Gathered after the removal and over the scenes of both canvases, so a source still shown
  // elsewhere survives. The sweep covers the whole collection, not just the source of the removed
  // element.
  std::set<Uuid> usadas;
  for (const auto& s : coleccion().escenas) {
    for (const auto& e : s.elementos) usadas.insert(e.fuente);
  }
  c_.documentos.modificarColeccion([&](Coleccion& c) {
    std::erase_if(c.fuentes, [&](const DefinicionFuente& f) { return !usadas.contains(f.id); });
  });
  c_.seleccion.olvidar(id);
}

void ElementosMotor::actualizarElemento(const Uuid& id, const std::function<void(DefinicionElemento&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::size_t escenas = coleccion().escenas.size();
  // The size is read again on each pass because a change may alter the list; the first count keeps
  // scenes added meanwhile out of the loop.
  for (std::size_t i = 0; i < escenas && i < coleccion().escenas.size(); ++i) {
    const auto& lista = coleccion().escenas[i].elementos;
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& e) { return e.id == id; });
    if (it == lista.end()) continue;
    // Kept as an index because the iterator is read-only, while the change needs the element
    // inside the `Coleccion` it is handed.
    const auto k = static_cast<std::size_t>(it - lista.begin());
    c_.documentos.modificarColeccion([&](Coleccion& c) { cambio(c.escenas[i].elementos[k]); });
  }
}

void ElementosMotor::actualizarFuente(const Uuid& id, const std::function<void(DefinicionFuente&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // An unknown id makes no change at all, and the search below can count on finding the source.
  if (!coleccion().fuente(id)) return;
  c_.documentos.modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.fuentes.begin(), c.fuentes.end(), [&](const auto& f) { return f.id == id; });
    cambio(*it);
  });
}

void ElementosMotor::moverElemento(const Uuid& id, int paso) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion().escenas.size(); ++i) {
    const auto& lista = coleccion().escenas[i].elementos;
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& e) { return e.id == id; });
    if (it == lista.end()) continue;
    const auto desde = it - lista.begin();
    // Signed, so a step below the bottom shows as negative. With three elements, the top one at 2
    // moved by 1 gives 3, which is out of the list.
    const auto hasta = desde + paso;
    if (hasta < 0 || hasta >= static_cast<long>(lista.size())) return;
    c_.documentos.modificarColeccion([&](Coleccion& c) {
      auto& l = c.escenas[i].elementos;
      // A swap, not a shift: the elements in between stay put. In {b, a, c}, moving c by -2 gives
      // {c, a, b}.
      std::swap(l[static_cast<std::size_t>(desde)], l[static_cast<std::size_t>(hasta)]);
    });
  }
}

// One change per scene: the element keeps its live item, and no frame is
// composed with the element taken out between two changes.
void ElementosMotor::alExtremo(const Uuid& id, bool arriba) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion().escenas.size(); ++i) {
    c_.documentos.modificarColeccion([&](Coleccion& c) {
      auto& l = c.escenas[i].elementos;
      const auto it = std::find_if(l.begin(), l.end(), [&](const auto& e) { return e.id == id; });
      if (it == l.end()) return;
      if (arriba) {
        // The others keep their relative order: a taken to the top of {a, b, c} gives {b, c, a}.
        // An element already last stays where it is.
        std::rotate(it, it + 1, l.end());
      } else {
        // The mirror case: c sent to the bottom of {a, b, c} gives {c, a, b}.
        std::rotate(l.begin(), it, it + 1);
      }
    });
  }
}

void ElementosMotor::transformar(const Uuid& id, const std::function<void(ElementoEscena&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto item = c_.vivos.elemento(id);
  // Without a live item `cambio` is not called and the document stays as it was.
  if (!item) return;
  Compositor::modificar([&] { cambio(*item); });
  // Done after `Compositor::modificar` has returned, so the document is not written from inside
  // that call.
  guardarTransformacion(id, *item);
}

void ElementosMotor::guardarTransformacion(const Uuid& id, const ElementoEscena& item) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Taken before the first write: its reconciliation writes into the item.
  const auto t = Transformacion::de(item);
  // No document can hold a transform that is not finite: the item goes back
  // to what the document says rather than drift away from it.
  if (!t.finita()) {
    c_.sincronizar();
    return;
  }
  // Only the transform fields are assigned; visibility, lock, crop and the rest of the definition
  // keep their values.
  actualizarElemento(id, [&](DefinicionElemento& d) { t.aplicarA(d); });
}

}  // namespace travia
