#include "engine/reconcile/Reconciliacion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/AjustesComposicion.h"
#include "compositor/LienzoRender.h"
#include "compositor/RegistroFiltrosFuente.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "compositor/transitions/TransicionCorte.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {
namespace {

void retirarFuente(const std::shared_ptr<FuenteMedios>& fuente, MezcladorAudio& mezclador) {
  fuente->detener();
  if (auto canal = mezclador.canal(fuente)) mezclador.quitar(canal);
}

std::string nombreDe(const Coleccion& coleccion, const Uuid& id) {
  if (auto f = coleccion.fuente(id)) return f->nombre;
  if (auto e = coleccion.escena(id)) return e->nombre;
  return T("elemento::Fuente");
}

// Whole pixels toward zero; a side beyond what an int holds (only a
// hand-edited file has one) is held at the limit instead of wrapping.
int pixelesRecorte(double lado) {
  if (!std::isfinite(lado)) return 0;
  constexpr double menor = std::numeric_limits<int>::min();
  constexpr double mayor = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(lado), menor, mayor));
}

ModoMonitoreoAudio modoMonitoreo(std::int64_t valor) {
  switch (std::clamp<std::int64_t>(valor, 0, 2)) {
    case 0: return ModoMonitoreoAudio::apagado;
    case 1: return ModoMonitoreoAudio::soloMonitor;
    default: return ModoMonitoreoAudio::monitorYSalida;
  }
}

bool esFiltroAudio(const std::string& tipo) {
  const auto tipos = CatalogoFiltrosAudio::tipos();
  return std::any_of(tipos.begin(), tipos.end(), [&](const auto* t) { return t->tipoID == tipo; });
}

bool esFiltroVideo(const std::string& tipo) {
  const auto& tipos = CatalogoFiltrosVideo::tipos();
  return std::any_of(tipos.begin(), tipos.end(), [&](const auto& t) { return t.tipoID == tipo; });
}

// The live filter of a definition: the one kept under its id while it is of the
// definition's type, else a new one. A definition whose type changed must not
// keep running the old type's filter.
template <class Filtro, class TipoDe, class Crear>
std::shared_ptr<Filtro> filtroVivo(std::map<Uuid, std::shared_ptr<Filtro>>& tabla, const DefinicionFiltro& f,
                                   TipoDe tipoDe, Crear crear) {
  if (auto it = tabla.find(f.id); it != tabla.end() && tipoDe(*it->second) == f.tipo) return it->second;
  auto nuevo = crear(f.tipo);
  if (nuevo) tabla[f.id] = nuevo;
  return nuevo;
}

void filtrosAudio(const DefinicionFuente& d, CanalAudioMezcla& canal, ObjetosVivos& vivos) {
  CanalAudioMezcla::ListaFiltros lista;
  for (const auto& f : d.filtros) {
    if (!esFiltroAudio(f.tipo)) continue;
    auto filtro = filtroVivo(
        vivos.filtrosAudio, f, [](const FiltroAudioComposicion& x) { return x.tipo().tipoID; },
        [](const std::string& tipo) { return CatalogoFiltrosAudio::crear(tipo); });
    if (!filtro) continue;
    filtro->establecerNombre(f.nombre);
    filtro->establecerActivo(f.activo);
    auto actuales = filtro->ajustes();
    auto nuevos = superponerAjustes(actuales, f.ajustes);
    if (nuevos != actuales) filtro->establecerAjustes(std::move(nuevos));
    lista.push_back(std::move(filtro));
  }
  canal.establecerFiltros(std::move(lista));
}

void filtrosVideo(const DefinicionFuente& d, const std::shared_ptr<FuenteMedios>& fuente, ObjetosVivos& vivos) {
  std::vector<std::shared_ptr<FiltroVideoComposicion>> lista;
  for (const auto& f : d.filtros) {
    if (!esFiltroVideo(f.tipo)) continue;
    auto filtro = filtroVivo(
        vivos.filtrosVideo, f, [](const FiltroVideoComposicion& x) { return x.tipoID(); },
        [](const std::string& tipo) { return CatalogoFiltrosVideo::crear(tipo); });
    if (!filtro) continue;
    filtro->nombre = f.nombre;
    filtro->activo = f.activo;
    auto nuevos = superponerAjustes(filtro->ajustes(), f.ajustes);
    if (nuevos != filtro->ajustes()) {
      const auto antes = filtro->aviso();
      filtro->establecerAjustes(std::move(nuevos));
      // Told as the source's own warnings are, once each time it changes: a
      // slider moved on a filter whose file is bad does not tell it again.
      if (auto aviso = filtro->aviso(); aviso && aviso != antes && vivos.alAvisar)
        vivos.alAvisar(d.id, T("Filtro «{0}»: {1}", f.nombre, *aviso));
    }
    lista.push_back(std::move(filtro));
  }
  RegistroFiltrosFuente::compartido().establecer(std::move(lista), fuente);
}

void aplicarCanal(const DefinicionFuente& d, CanalAudioMezcla& canal) {
  canal.establecerNombre(d.nombre);
  canal.establecerVolumenDB(d.volumenDB);
  canal.establecerSilenciado(d.silenciado);
  canal.establecerBalance((d.balance + 1.0) * 0.5);
  canal.establecerDesfaseSincronizacionMs(d.desfaseMs);
  canal.establecerMonitoreo(modoMonitoreo(d.monitoreo));
}

// Step A: sources whose definition left the document.
void retirarFuentesAusentes(const Coleccion& coleccion, MezcladorAudio& mezclador, ObjetosVivos& vivos) {
  std::set<Uuid> presentes;
  for (const auto& d : coleccion.fuentes) presentes.insert(d.id);
  for (auto it = vivos.fuentes.begin(); it != vivos.fuentes.end();) {
    if (presentes.contains(it->first)) {
      ++it;
      continue;
    }
    retirarFuente(it->second, mezclador);
    vivos.tiposCreados.erase(it->first);
    it = vivos.fuentes.erase(it);
  }
}

// Step B: one source definition.
void reconciliarFuente(const DefinicionFuente& d, MezcladorAudio& mezclador, const FabricaFuentes& fabrica,
                       ObjetosVivos& vivos) {
  auto viva = vivos.fuentes.find(d.id);
  const bool reutilizable = viva != vivos.fuentes.end() && vivos.tiposCreados[d.id] == d.tipo;
  if (reutilizable) {
    if (viva->second->ajustes() != d.ajustes) viva->second->establecerAjustes(d.ajustes);
  } else if (auto nueva = fabrica ? fabrica(d.tipo, d.ajustes) : nullptr) {
    // A type no factory knows leaves the old live source running.
    if (viva != vivos.fuentes.end()) retirarFuente(viva->second, mezclador);
    vivos.fuentes[d.id] = nueva;
    vivos.tiposCreados[d.id] = d.tipo;
    if (auto* captura = dynamic_cast<FuenteCapturaBase*>(nueva.get())) {
      if (vivos.alCambiarAudio) captura->establecerAlCambiarAudio(vivos.alCambiarAudio);
      if (vivos.alAvisar) {
        captura->establecerAlCambiarAviso(
            [id = d.id, avisar = vivos.alAvisar](const std::optional<std::string>& aviso) { avisar(id, aviso); });
        // A warning raised while it was built had no one to tell yet.
        if (auto aviso = captura->aviso()) vivos.alAvisar(d.id, aviso);
      }
    }
    nueva->iniciar();
  }
  auto it = vivos.fuentes.find(d.id);
  if (it == vivos.fuentes.end()) return;
  const auto& fuente = it->second;
  // Also for a source built earlier: one whose sound showed up after its start.
  if (fuente->tieneAudio() && !mezclador.canal(fuente)) mezclador.conectar(fuente, d.id.texto(), d.nombre, false);
  if (auto canal = mezclador.canal(fuente)) {
    aplicarCanal(d, *canal);
    filtrosAudio(d, *canal, vivos);
  }
  filtrosVideo(d, fuente, vivos);
}

// Step D: scenes, keyed by id alone; a scene moved to the other canvas keeps
// its live object and takes that canvas's size.
void reconciliarEscenas(const Coleccion& coleccion, const Perfil& perfil, ObjetosVivos& vivos) {
  std::set<Uuid> presentes;
  for (const auto& s : coleccion.escenas) presentes.insert(s.id);
  std::erase_if(vivos.escenas, [&](const auto& par) { return !presentes.contains(par.first); });
  for (const auto& s : coleccion.escenas) {
    const FormatoVideo& f = s.lienzo == Orientacion::horizontal ? perfil.video.horizontal : perfil.video.vertical;
    const Tamano tamano{static_cast<double>(f.ancho), static_cast<double>(f.alto)};
    auto& escena = vivos.escenas[s.id];
    if (!escena) escena = std::make_shared<EscenaRender>(s.nombre, tamano, false);
    escena->nombre = s.nombre;
    escena->tamano = tamano;
  }
}

void aplicarElemento(const Coleccion& coleccion, const DefinicionElemento& e, ElementoEscena& x) {
  x.nombre = nombreDe(coleccion, e.fuente);
  x.posicion = {e.posicion.x, e.posicion.y};
  x.escala = e.escala;
  x.rotacion = e.rotacion;
  x.alineacion = e.alineacion;
  x.recorte = {pixelesRecorte(e.recorte.izquierda), pixelesRecorte(e.recorte.derecha),
               pixelesRecorte(e.recorte.arriba), pixelesRecorte(e.recorte.abajo)};
  x.tipoCaja = e.caja;
  x.tamanoCaja = e.tamanoCaja;
  x.modoMezcla = e.modoMezcla;
  x.bloqueado = e.bloqueado;
  if (x.visible != e.visible) x.establecerVisible(e.visible, Reloj::ahora());
}

// The nestings of scenes accepted so far in a pass. One that would let a
// scene reach itself is refused; the first in document order wins, so a
// collection whose scenes hold each other keeps every nesting but the ones
// that close the loop.
class Anidamientos {
 public:
  bool admitir(const EscenaRender* contenedora, const EscenaRender* anidada) {
    if (alcanza(anidada, contenedora)) return false;
    aristas_[contenedora].push_back(anidada);
    return true;
  }

 private:
  // Iterative, so a long chain of scenes in a hand-edited file cannot run the stack out.
  bool alcanza(const EscenaRender* desde, const EscenaRender* hasta) const {
    std::vector<const EscenaRender*> pendientes{desde};
    std::set<const EscenaRender*> vistas{desde};
    while (!pendientes.empty()) {
      const auto* actual = pendientes.back();
      pendientes.pop_back();
      if (actual == hasta) return true;
      const auto it = aristas_.find(actual);
      if (it == aristas_.end()) continue;
      for (const auto* siguiente : it->second) {
        if (vistas.insert(siguiente).second) pendientes.push_back(siguiente);
      }
    }
    return false;
  }

  std::map<const EscenaRender*, std::vector<const EscenaRender*>> aristas_;
};

// Step E: the items of every scene, in the document's order.
void reconciliarElementos(const Coleccion& coleccion, ObjetosVivos& vivos) {
  std::set<Uuid> usados;
  Anidamientos anidamientos;
  vivos.anidamientosRechazados.clear();
  for (const auto& s : coleccion.escenas) {
    const auto& r = vivos.escenas.at(s.id);
    std::vector<std::shared_ptr<ElementoEscena>> lista;
    for (const auto& e : s.elementos) {
      std::shared_ptr<FuenteMedios> fuente;
      if (auto f = vivos.fuentes.find(e.fuente); f != vivos.fuentes.end()) {
        fuente = f->second;
      } else if (auto n = vivos.escenas.find(e.fuente); n != vivos.escenas.end()) {
        if (!anidamientos.admitir(r.get(), n->second.get())) {
          vivos.anidamientosRechazados.insert(e.id);
          continue;
        }
        fuente = n->second;
      }
      if (!fuente) continue;
      auto& item = vivos.elementos[e.id];
      if (!item || item->fuente != fuente) item = std::make_shared<ElementoEscena>(fuente, nombreDe(coleccion, e.fuente));
      aplicarElemento(coleccion, e, *item);
      lista.push_back(item);
      usados.insert(e.id);
    }
    const auto actuales = r->elementos;
    for (const auto& x : actuales) {
      if (std::find(lista.begin(), lista.end(), x) == lista.end()) r->quitar(x);
    }
    for (std::size_t k = 0; k < lista.size(); ++k) {
      const auto indice = r->indice(lista[k]);
      if (!indice) {
        r->agregar(lista[k], static_cast<long>(k));
      } else if (*indice != k) {
        r->mover(lista[k], static_cast<long>(k));
      }
    }
  }
  std::erase_if(vivos.elementos, [&](const auto& par) { return !usados.contains(par.first); });
}

// Step F: the program scene follows escenaActual; studio mode leaves the
// program to the studio transition.
void elegirProgramas(const Coleccion& coleccion, Compositor& compositor, const ObjetosVivos& vivos) {
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor.lienzo(o);
    std::shared_ptr<EscenaRender> elegida;
    if (auto a = coleccion.escenaActual.find(std::string(textoDe(o))); a != coleccion.escenaActual.end()) {
      if (auto it = vivos.escenas.find(a->second); it != vivos.escenas.end()) elegida = it->second;
    }
    if (elegida) {
      if (lienzo->escenaPrograma() == elegida || lienzo->modoEstudio()) continue;
    } else {
      const auto escenas = coleccion.escenasDe(o);
      if (escenas.empty() || lienzo->escenaPrograma()) continue;
      auto it = vivos.escenas.find(escenas.front().id);
      if (it == vivos.escenas.end()) continue;
      elegida = it->second;
    }
    lienzo->cambiarEscena(elegida, ConAjustesComposicion::crear<TransicionCorte>(), std::nullopt, Reloj::ahora());
  }
}

}  // namespace

Reconciliador::Reconciliador(Compositor& compositor, MezcladorAudio& mezclador, FabricaFuentes fabrica,
                             std::function<void()> alCambiarAudio,
                             std::function<void(const Uuid&, const std::optional<std::string>&)> alAvisar)
    : compositor_(compositor), mezclador_(mezclador), fabrica_(std::move(fabrica)) {
  vivos_.alCambiarAudio = std::move(alCambiarAudio);
  vivos_.alAvisar = std::move(alAvisar);
}

Redaccion Reconciliador::reconciliar(const Coleccion& coleccion, const Perfil& perfil) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  Compositor::modificar([&] {
    retirarFuentesAusentes(coleccion, mezclador_, vivos_);
    for (const auto& d : coleccion.fuentes) reconciliarFuente(d, mezclador_, fabrica_, vivos_);
    reconciliarEscenas(coleccion, perfil, vivos_);
    reconciliarElementos(coleccion, vivos_);
    elegirProgramas(coleccion, compositor_, vivos_);
  });
  return avisoAnidamientos(coleccion);
}

const ObjetosVivos& Reconciliador::vivos() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return vivos_;
}

// Editing never makes such a nesting, so they come from a file: the document keeps them as the operator
// wrote them, and the warning says which scene does not show which, once per pair.
Redaccion Reconciliador::avisoAnidamientos(const Coleccion& coleccion) {
  std::set<std::pair<std::string, std::string>> pares;
  for (const auto& s : coleccion.escenas) {
    for (const auto& e : s.elementos) {
      if (!vivos_.anidamientosRechazados.contains(e.id) || anidamientosAvisados_.contains(e.id)) continue;
      const auto anidada = coleccion.escena(e.fuente);
      pares.emplace(s.nombre, anidada ? anidada->nombre : std::string());
    }
  }
  anidamientosAvisados_ = vivos_.anidamientosRechazados;
  if (pares.empty()) return {};
  return [pares = std::move(pares)] {
    std::string texto;
    for (const auto& [escena, anidada] : pares) {
      if (!texto.empty()) texto += "\n";
      texto += escena == anidada ? T("La escena «{0}» no puede mostrarse dentro de sí misma.", escena)
                                 : T("La escena «{0}» no muestra «{1}», que ya la contiene.", escena, anidada);
    }
    return texto;
  };
}

// The render threads only raise a flag on the scene; the name comes from the document here.
Redaccion Reconciliador::avisoEscenasCortadas(const Coleccion& coleccion) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::vector<std::string> cortadas;
  for (const auto& s : coleccion.escenas) {
    const auto viva = vivos_.escenas.find(s.id);
    if (viva == vivos_.escenas.end() || !viva->second->tomarCortada()) continue;
    if (escenasCortadasAvisadas_.insert(s.id).second) cortadas.push_back(s.nombre);
  }
  if (cortadas.empty()) return {};
  return [cortadas = std::move(cortadas)] {
    std::string texto;
    for (const auto& nombre : cortadas) {
      if (!texto.empty()) texto += "\n";
      texto +=
          T("La escena «{0}» no se muestra: la imagen anida demasiadas escenas o a demasiada profundidad.", nombre);
    }
    return texto;
  };
}

}  // namespace travia
