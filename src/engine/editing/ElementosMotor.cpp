// Element and source operations of the engine: placing sources in the edited
// scene, removing, ordering and changing elements, and the transform of a
// live item written back into the document.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"
#include "platform/queues/ColaPrincipal.h"
#include "sources/CatalogoFuentes.h"

namespace travia {
namespace {

// A new element is looked at this long after it was placed, and again as
// often while its source shows no picture yet.
constexpr double kEsperaAjuste = 0.4;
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
  bool finita() const {
    for (double v : {posicion.x, posicion.y, escala.ancho, escala.alto, rotacion, tamanoCaja.ancho, tamanoCaja.alto}) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
};

// Whether scene `de` shows scene `buscada` at any depth.
bool contieneEscena(const Coleccion& c, const Uuid& de, const Uuid& buscada, std::set<Uuid>& vistas) {
  if (!vistas.insert(de).second) return false;
  const auto escena = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == de; });
  if (escena == c.escenas.end()) return false;
  for (const auto& e : escena->elementos) {
    if (e.fuente == buscada || contieneEscena(c, e.fuente, buscada, vistas)) return true;
  }
  return false;
}

}  // namespace

std::vector<DefinicionElemento> MotorTravia::elementos(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = escenaEditada(o);
  if (!id) return {};
  auto escena = coleccion_.escena(*id);
  if (!escena) return {};
  std::reverse(escena->elementos.begin(), escena->elementos.end());
  return std::move(escena->elementos);
}

std::optional<DefinicionElemento> MotorTravia::definicionElemento(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (const auto& s : coleccion_.escenas) {
    for (const auto& e : s.elementos) {
      if (e.id == id) return e;
    }
  }
  return std::nullopt;
}

bool MotorTravia::admiteEscenaAnidada(const Uuid& escena, Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = escenaEditada(o);
  if (!editada || escena == *editada) return false;
  std::set<Uuid> vistas;
  return !contieneEscena(coleccion_, escena, *editada, vistas);
}

std::optional<Uuid> MotorTravia::agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                               std::optional<Uuid> existente, Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = escenaEditada(o);
  if (!editada || !coleccion_.escena(*editada)) return std::nullopt;
  Uuid fuente;
  if (existente) {
    // A scene inside itself would draw nothing there and hide the mistake.
    if (coleccion_.escena(*existente) && !admiteEscenaAnidada(*existente, o)) return std::nullopt;
    fuente = *existente;
  } else {
    const auto* fila = CatalogoFuentes::tipo(tipo);
    const std::string base =
        nombre && !nombre->empty() ? *nombre : (fila ? T(fila->nombre) : T("elemento::Fuente"));
    std::string candidato = base;
    auto ocupado = [&](const std::string& n) {
      return std::any_of(coleccion_.fuentes.begin(), coleccion_.fuentes.end(),
                         [&](const DefinicionFuente& f) { return f.nombre == n; });
    };
    for (int contador = 2; ocupado(candidato); ++contador) candidato = base + " " + std::to_string(contador);
    DefinicionFuente nueva{.tipo = tipo, .nombre = candidato, .ajustes = fila ? fila->ajustesPorDefecto : DiccionarioAjustes{}};
    fuente = nueva.id;
    modificarColeccion([&](Coleccion& c) { c.fuentes.push_back(std::move(nueva)); });
  }
  DefinicionElemento elemento{.fuente = fuente};
  const Uuid id = elemento.id;
  modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == *editada; });
    if (it != c.escenas.end()) it->elementos.push_back(std::move(elemento));
  });
  establecerSeleccion(o, id);
  establecerLienzoEditado(o);
  ajustarSiNoCabe(id, o, kReintentosAjuste);
  return fuente;
}

// Fits a new element into the canvas once its source shows a picture larger
// than the canvas; one within a pixel keeps the new element's values.
void MotorTravia::ajustarSiNoCabe(const Uuid& id, Orientacion o, int intentos) {
  plataforma::ColaPrincipal::despuesDe(kEsperaAjuste, [debil = weak_from_this(), id, o, intentos] {
    auto motor = debil.lock();
    if (!motor) return;
    auto item = motor->vivos_.elementos.find(id);
    if (item == motor->vivos_.elementos.end() || !item->second->fuente) return;
    const Tamano tamano = item->second->fuente->tamanoNativo();
    const FormatoVideo lienzo = motor->formato(o);
    const Tamano canvas{static_cast<double>(lienzo.ancho), static_cast<double>(lienzo.alto)};
    if (tamano.ancho < 1 || tamano.alto < 1) {
      if (intentos > 0) motor->ajustarSiNoCabe(id, o, intentos - 1);
      return;
    }
    if (tamano.ancho > canvas.ancho + 1 || tamano.alto > canvas.alto + 1) {
      motor->transformar(id, [&](ElementoEscena& x) { x.ajustarALienzo(canvas, TipoAjusteCaja::escalarDentro); });
    }
  });
}

void MotorTravia::quitarElemento(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion_.escenas.size(); ++i) {
    modificarColeccion([&](Coleccion& c) {
      std::erase_if(c.escenas[i].elementos, [&](const DefinicionElemento& e) { return e.id == id; });
    });
  }
  std::set<Uuid> usadas;
  for (const auto& s : coleccion_.escenas) {
    for (const auto& e : s.elementos) usadas.insert(e.fuente);
  }
  modificarColeccion([&](Coleccion& c) {
    std::erase_if(c.fuentes, [&](const DefinicionFuente& f) { return !usadas.contains(f.id); });
  });
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    if (seleccion(o) == id) establecerSeleccion(o, std::nullopt);
  }
}

void MotorTravia::actualizarElemento(const Uuid& id, const std::function<void(DefinicionElemento&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::size_t escenas = coleccion_.escenas.size();
  for (std::size_t i = 0; i < escenas && i < coleccion_.escenas.size(); ++i) {
    const auto& lista = coleccion_.escenas[i].elementos;
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& e) { return e.id == id; });
    if (it == lista.end()) continue;
    const auto k = static_cast<std::size_t>(it - lista.begin());
    modificarColeccion([&](Coleccion& c) { cambio(c.escenas[i].elementos[k]); });
  }
}

void MotorTravia::actualizarFuente(const Uuid& id, const std::function<void(DefinicionFuente&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!coleccion_.fuente(id)) return;
  modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.fuentes.begin(), c.fuentes.end(), [&](const auto& f) { return f.id == id; });
    cambio(*it);
  });
}

void MotorTravia::moverElemento(const Uuid& id, int paso) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion_.escenas.size(); ++i) {
    const auto& lista = coleccion_.escenas[i].elementos;
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& e) { return e.id == id; });
    if (it == lista.end()) continue;
    const auto desde = it - lista.begin();
    const auto hasta = desde + paso;
    if (hasta < 0 || hasta >= static_cast<long>(lista.size())) return;
    modificarColeccion([&](Coleccion& c) {
      auto& l = c.escenas[i].elementos;
      std::swap(l[static_cast<std::size_t>(desde)], l[static_cast<std::size_t>(hasta)]);
    });
  }
}

// One change per scene: the element keeps its live item, and no frame is
// composed with the element taken out between two changes.
void MotorTravia::alExtremo(const Uuid& id, bool arriba) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (std::size_t i = 0; i < coleccion_.escenas.size(); ++i) {
    modificarColeccion([&](Coleccion& c) {
      auto& l = c.escenas[i].elementos;
      const auto it = std::find_if(l.begin(), l.end(), [&](const auto& e) { return e.id == id; });
      if (it == l.end()) return;
      if (arriba) {
        std::rotate(it, it + 1, l.end());
      } else {
        std::rotate(l.begin(), it, it + 1);
      }
    });
  }
}

void MotorTravia::transformar(const Uuid& id, const std::function<void(ElementoEscena&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto it = vivos_.elementos.find(id);
  if (it == vivos_.elementos.end()) return;
  const auto item = it->second;
  Compositor::modificar([&] { cambio(*item); });
  guardarTransformacion(id, *item);
}

void MotorTravia::guardarTransformacion(const Uuid& id, const ElementoEscena& item) {
  // Taken before the first write: its reconciliation writes into the item.
  const auto t = Transformacion::de(item);
  // No document can hold a transform that is not finite: the item goes back
  // to what the document says rather than drift away from it.
  if (!t.finita()) {
    sincronizar();
    return;
  }
  actualizarElemento(id, [&](DefinicionElemento& d) { t.aplicarA(d); });
}

}  // namespace travia
