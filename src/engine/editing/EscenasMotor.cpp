#include "engine/editing/EscenasMotor.h"

#include <algorithm>
#include <utility>

#include "compositor/AjustesComposicion.h"
#include "compositor/LienzoRender.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "engine/audio/AudioGlobal.h"
#include "engine/documents/DocumentosMotor.h"
#include "engine/editing/SeleccionMotor.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

// Audio of a scene that only the outgoing side of a transition held stops
// being heard a little after the transition has finished.
constexpr double kMargenAudioTransicion = 0.05;

std::string clave(Orientacion o) { return std::string(textoDe(o)); }

std::optional<Uuid> entrada(const std::map<std::string, Uuid>& mapa, Orientacion o) {
  auto it = mapa.find(clave(o));
  return it == mapa.end() ? std::nullopt : std::optional<Uuid>(it->second);
}

}  // namespace

EscenasMotor::EscenasMotor(Contexto contexto) : c_(std::move(contexto)) {}

const Perfil& EscenasMotor::perfil() const { return c_.documentos.perfil(); }
const Coleccion& EscenasMotor::coleccion() const { return c_.documentos.coleccion(); }

std::vector<DefinicionEscena> EscenasMotor::escenas(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return coleccion().escenasDe(o);
}

std::optional<Uuid> EscenasMotor::escenaActual(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (auto id = entrada(coleccion().escenaActual, o)) return id;
  for (const auto& e : coleccion().escenas) {
    if (e.lienzo == o) return e.id;
  }
  return std::nullopt;
}

std::optional<Uuid> EscenasMotor::escenaEditada(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (perfil().general.modoEstudio) {
    if (auto id = entrada(coleccion().escenaVistaPrevia, o)) return id;
  }
  return escenaActual(o);
}

std::shared_ptr<TransicionRender> EscenasMotor::transicionActual() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (auto t = CatalogoTransiciones::crear(perfil().general.transicion)) return t;
  return ConAjustesComposicion::crear<TransicionDesvanecer>();
}

double EscenasMotor::duracionTransicion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return static_cast<double>(perfil().general.duracionTransicionMs) / 1000.0;
}

void EscenasMotor::elegirEscena(const Uuid& id, Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto escena = c_.vivos.escena(id);
  if (!escena) return;
  // A scene of the other canvas would be composed at the wrong size and
  // recorded as this canvas's program.
  const auto definicion = coleccion().escena(id);
  if (!definicion || definicion->lienzo != o) return;
  c_.seleccion.establecerLienzoEditado(o);
  const auto& lienzo = c_.compositor.lienzo(o);
  if (perfil().general.modoEstudio) {
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = id; });
    lienzo->establecerVistaPrevia(escena);
  } else {
    // The canvas shows the scene before the reconciliation looks, so it
    // finds it in place and keeps the transition running.
    lienzo->cambiarEscena(escena, transicionActual(), duracionTransicion(), Reloj::ahora());
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = id; });
  }
  c_.seleccion.establecerSeleccion(o, std::nullopt);
  c_.audio.actualizarAudioActivo();
}

void EscenasMotor::transicionar(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Outside studio mode the preview entry is stale; taking it would cut the
  // program to an old scene with no transition.
  if (!perfil().general.modoEstudio) return;
  const auto& lienzo = c_.compositor.lienzo(o);
  lienzo->transicionarAPrograma(transicionActual(), duracionTransicion(), Reloj::ahora());
  if (auto previa = entrada(coleccion().escenaVistaPrevia, o)) {
    const auto programa = entrada(coleccion().escenaActual, o);
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = *previa; });
    if (lienzo->intercambiarAlTransicionar && programa) {
      c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = *programa; });
    }
  }
  plataforma::ColaPrincipal::despuesDe(duracionTransicion() + kMargenAudioTransicion, [vida = c_.vida, this] {
    if (const auto viva = vida.lock()) c_.audio.actualizarAudioActivo();
  });
}

void EscenasMotor::alternarModoEstudio() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const bool activo = !perfil().general.modoEstudio;
  c_.documentos.modificarPerfil([&](Perfil& p) { p.general.modoEstudio = activo; });
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = c_.compositor.lienzo(o);
    lienzo->establecerModoEstudio(activo);
    if (!activo) continue;
    // Studio mode always starts with the preview equal to the program.
    const auto id = escenaActual(o);
    if (!id) continue;
    const auto escena = c_.vivos.escena(*id);
    if (!escena) continue;
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = *id; });
    lienzo->establecerVistaPrevia(escena);
  }
  c_.sincronizar();
  c_.reconectarVistas();
}

// The saved profile may say studio mode; the canvases then start in it, with
// the saved preview when it is a scene of that canvas, else the program, so
// what the operator edits is what the preview shows.
void EscenasMotor::aplicarModoEstudioGuardado() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!perfil().general.modoEstudio) return;
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = c_.compositor.lienzo(o);
    lienzo->establecerModoEstudio(true);
    const auto previa = entrada(coleccion().escenaVistaPrevia, o);
    if (!previa) continue;
    const auto definicion = coleccion().escena(*previa);
    const auto viva = c_.vivos.escena(*previa);
    if (definicion && definicion->lienzo == o && viva) lienzo->establecerVistaPrevia(viva);
  }
}

Uuid EscenasMotor::agregarEscena(Orientacion o, std::optional<std::string> nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::string base = o == Orientacion::horizontal ? T("Escena") : T("Escena vertical");
  std::string candidato = nombre && !nombre->empty() ? *nombre : base;
  auto ocupado = [&](const std::string& n) {
    return std::any_of(coleccion().escenas.begin(), coleccion().escenas.end(),
                       [&](const DefinicionEscena& e) { return e.nombre == n; });
  };
  for (int contador = 2; ocupado(candidato); ++contador) candidato = base + " " + std::to_string(contador);
  DefinicionEscena nueva{.nombre = candidato, .lienzo = o};
  const Uuid id = nueva.id;
  c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenas.push_back(std::move(nueva)); });
  elegirEscena(id, o);
  return id;
}

void EscenasMotor::duplicarEscena(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto copia = coleccion().escena(id);
  if (!copia) return;
  copia->id = Uuid::nuevo();
  copia->nombre = T("{0} (copia)", copia->nombre);
  for (auto& e : copia->elementos) e.id = Uuid::nuevo();
  c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenas.push_back(std::move(*copia)); });
}

void EscenasMotor::quitarEscena(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto quitada = coleccion().escena(id);
  if (!quitada || coleccion().escenasDe(quitada->lienzo).size() < 2) {
    c_.avisar([] { return T("Cada lienzo necesita al menos una escena"); });
    return;
  }
  const Orientacion o = quitada->lienzo;
  const bool eraPrograma = escenaActual(o) == id;
  c_.documentos.modificarColeccion(
      [&](Coleccion& c) { std::erase_if(c.escenas, [&](const auto& e) { return e.id == id; }); });
  // Scenes that showed it nested lose those elements, one change each.
  for (std::size_t i = 0; i < coleccion().escenas.size(); ++i) {
    c_.documentos.modificarColeccion([&](Coleccion& c) {
      std::erase_if(c.escenas[i].elementos, [&](const DefinicionElemento& e) { return e.fuente == id; });
    });
  }
  const Uuid primera = coleccion().escenasDe(o).front().id;
  const auto& lienzo = c_.compositor.lienzo(o);
  if (eraPrograma) {
    if (!perfil().general.modoEstudio) {
      elegirEscena(primera, o);
    } else {
      // In studio mode a choice lands on the preview, but the removed scene
      // must not stay on air: the canvas's first scene takes the program.
      const auto escena = c_.vivos.escenas.at(primera);
      Compositor::modificar([&] {
        lienzo->establecerModoEstudio(false);
        lienzo->cambiarEscena(escena, transicionActual(), duracionTransicion(), Reloj::ahora());
        lienzo->establecerModoEstudio(true);
      });
      c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = primera; });
      c_.audio.actualizarAudioActivo();
    }
  }
  // Nor may the preview show a scene that is gone, where nothing can be added.
  if (entrada(coleccion().escenaVistaPrevia, o) == id) {
    c_.documentos.modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = primera; });
    if (perfil().general.modoEstudio) {
      lienzo->establecerVistaPrevia(c_.vivos.escenas.at(primera));
      c_.seleccion.establecerSeleccion(o, std::nullopt);
    }
  }
  c_.seleccion.olvidarPerdidas();
}

void EscenasMotor::renombrarEscena(const Uuid& id, const std::string& nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (nombre.empty() || !coleccion().escena(id)) return;
  c_.documentos.modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == id; });
    it->nombre = nombre;
  });
}

void EscenasMotor::moverEscena(const Uuid& id, int paso) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto escena = coleccion().escena(id);
  if (!escena) return;
  // Positions in the whole list of the scenes of that canvas.
  std::vector<std::size_t> posiciones;
  std::size_t propia = 0;
  for (std::size_t i = 0; i < coleccion().escenas.size(); ++i) {
    if (coleccion().escenas[i].lienzo != escena->lienzo) continue;
    if (coleccion().escenas[i].id == id) propia = posiciones.size();
    posiciones.push_back(i);
  }
  const auto destino = static_cast<long long>(propia) + paso;
  if (destino < 0 || destino >= static_cast<long long>(posiciones.size())) return;
  c_.documentos.modificarColeccion([&](Coleccion& c) {
    std::swap(c.escenas[posiciones[propia]], c.escenas[posiciones[static_cast<std::size_t>(destino)]]);
  });
}

}  // namespace travia
