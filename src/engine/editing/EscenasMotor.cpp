// Scene operations of the engine: program and preview, transitions, studio
// mode, and adding, duplicating, removing, renaming and ordering scenes.
#include <algorithm>

#include "compositor/AjustesComposicion.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "engine/MotorTravia.h"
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

std::vector<DefinicionEscena> MotorTravia::escenas(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return coleccion_.escenasDe(o);
}

std::optional<Uuid> MotorTravia::escenaActual(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (auto id = entrada(coleccion_.escenaActual, o)) return id;
  for (const auto& e : coleccion_.escenas) {
    if (e.lienzo == o) return e.id;
  }
  return std::nullopt;
}

std::optional<Uuid> MotorTravia::escenaEditada(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (perfil_.general.modoEstudio) {
    if (auto id = entrada(coleccion_.escenaVistaPrevia, o)) return id;
  }
  return escenaActual(o);
}

std::shared_ptr<TransicionRender> MotorTravia::transicionActual() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (auto t = CatalogoTransiciones::crear(perfil_.general.transicion)) return t;
  return ConAjustesComposicion::crear<TransicionDesvanecer>();
}

double MotorTravia::duracionTransicion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return static_cast<double>(perfil_.general.duracionTransicionMs) / 1000.0;
}

void MotorTravia::elegirEscena(const Uuid& id, Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto viva = vivos_.escenas.find(id);
  if (viva == vivos_.escenas.end()) return;
  // A scene of the other canvas would be composed at the wrong size and
  // recorded as this canvas's program.
  const auto definicion = coleccion_.escena(id);
  if (!definicion || definicion->lienzo != o) return;
  const auto escena = viva->second;
  establecerLienzoEditado(o);
  const auto& lienzo = compositor_->lienzo(o);
  if (perfil_.general.modoEstudio) {
    modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = id; });
    lienzo->establecerVistaPrevia(escena);
  } else {
    // The canvas shows the scene before the reconciliation looks, so it
    // finds it in place and keeps the transition running.
    lienzo->cambiarEscena(escena, transicionActual(), duracionTransicion(), Reloj::ahora());
    modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = id; });
  }
  establecerSeleccion(o, std::nullopt);
  actualizarAudioActivo();
}

void MotorTravia::transicionar(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Outside studio mode the preview entry is stale; taking it would cut the
  // program to an old scene with no transition.
  if (!perfil_.general.modoEstudio) return;
  const auto& lienzo = compositor_->lienzo(o);
  lienzo->transicionarAPrograma(transicionActual(), duracionTransicion(), Reloj::ahora());
  if (auto previa = entrada(coleccion_.escenaVistaPrevia, o)) {
    const auto programa = entrada(coleccion_.escenaActual, o);
    modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = *previa; });
    if (lienzo->intercambiarAlTransicionar && programa) {
      modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = *programa; });
    }
  }
  plataforma::ColaPrincipal::despuesDe(duracionTransicion() + kMargenAudioTransicion, [debil = weak_from_this()] {
    if (auto motor = debil.lock()) motor->actualizarAudioActivo();
  });
}

void MotorTravia::alternarModoEstudio() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const bool activo = !perfil_.general.modoEstudio;
  modificarPerfil([&](Perfil& p) { p.general.modoEstudio = activo; });
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor_->lienzo(o);
    lienzo->establecerModoEstudio(activo);
    if (!activo) continue;
    // Studio mode always starts with the preview equal to the program.
    const auto id = escenaActual(o);
    if (!id) continue;
    auto viva = vivos_.escenas.find(*id);
    if (viva == vivos_.escenas.end()) continue;
    const auto escena = viva->second;
    modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = *id; });
    lienzo->establecerVistaPrevia(escena);
  }
  sincronizar();
  const auto vistas = vistas_;
  for (const auto& debil : vistas) {
    if (auto vista = debil.lock()) {
      vista->desconectar();
      vista->conectar();
    }
  }
}

// The saved profile may say studio mode; the canvases then start in it, with
// the saved preview when it is a scene of that canvas, else the program, so
// what the operator edits is what the preview shows.
void MotorTravia::aplicarModoEstudioGuardado() {
  if (!perfil_.general.modoEstudio) return;
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor_->lienzo(o);
    lienzo->establecerModoEstudio(true);
    const auto previa = entrada(coleccion_.escenaVistaPrevia, o);
    if (!previa) continue;
    const auto definicion = coleccion_.escena(*previa);
    auto viva = vivos_.escenas.find(*previa);
    if (definicion && definicion->lienzo == o && viva != vivos_.escenas.end()) {
      lienzo->establecerVistaPrevia(viva->second);
    }
  }
}

Uuid MotorTravia::agregarEscena(Orientacion o, std::optional<std::string> nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::string base = o == Orientacion::horizontal ? T("Escena") : T("Escena vertical");
  std::string candidato = nombre && !nombre->empty() ? *nombre : base;
  auto ocupado = [&](const std::string& n) {
    return std::any_of(coleccion_.escenas.begin(), coleccion_.escenas.end(),
                       [&](const DefinicionEscena& e) { return e.nombre == n; });
  };
  for (int contador = 2; ocupado(candidato); ++contador) candidato = base + " " + std::to_string(contador);
  DefinicionEscena nueva{.nombre = candidato, .lienzo = o};
  const Uuid id = nueva.id;
  modificarColeccion([&](Coleccion& c) { c.escenas.push_back(std::move(nueva)); });
  elegirEscena(id, o);
  return id;
}

void MotorTravia::duplicarEscena(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto copia = coleccion_.escena(id);
  if (!copia) return;
  copia->id = Uuid::nuevo();
  copia->nombre = T("{0} (copia)", copia->nombre);
  for (auto& e : copia->elementos) e.id = Uuid::nuevo();
  modificarColeccion([&](Coleccion& c) { c.escenas.push_back(std::move(*copia)); });
}

void MotorTravia::quitarEscena(const Uuid& id) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto quitada = coleccion_.escena(id);
  if (!quitada || coleccion_.escenasDe(quitada->lienzo).size() < 2) {
    avisarYa(T("Cada lienzo necesita al menos una escena"));
    return;
  }
  const Orientacion o = quitada->lienzo;
  const bool eraPrograma = escenaActual(o) == id;
  modificarColeccion([&](Coleccion& c) { std::erase_if(c.escenas, [&](const auto& e) { return e.id == id; }); });
  // Scenes that showed it nested lose those elements, one change each.
  for (std::size_t i = 0; i < coleccion_.escenas.size(); ++i) {
    modificarColeccion([&](Coleccion& c) {
      std::erase_if(c.escenas[i].elementos, [&](const DefinicionElemento& e) { return e.fuente == id; });
    });
  }
  const Uuid primera = coleccion_.escenasDe(o).front().id;
  const auto& lienzo = compositor_->lienzo(o);
  if (eraPrograma) {
    if (!perfil_.general.modoEstudio) {
      elegirEscena(primera, o);
    } else {
      // In studio mode a choice lands on the preview, but the removed scene
      // must not stay on air: the canvas's first scene takes the program.
      const auto escena = vivos_.escenas.at(primera);
      Compositor::modificar([&] {
        lienzo->establecerModoEstudio(false);
        lienzo->cambiarEscena(escena, transicionActual(), duracionTransicion(), Reloj::ahora());
        lienzo->establecerModoEstudio(true);
      });
      modificarColeccion([&](Coleccion& c) { c.escenaActual[clave(o)] = primera; });
      actualizarAudioActivo();
    }
  }
  // Nor may the preview show a scene that is gone, where nothing can be added.
  if (entrada(coleccion_.escenaVistaPrevia, o) == id) {
    modificarColeccion([&](Coleccion& c) { c.escenaVistaPrevia[clave(o)] = primera; });
    if (perfil_.general.modoEstudio) {
      lienzo->establecerVistaPrevia(vivos_.escenas.at(primera));
      establecerSeleccion(o, std::nullopt);
    }
  }
  olvidarSeleccionesPerdidas();
}

void MotorTravia::renombrarEscena(const Uuid& id, const std::string& nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (nombre.empty() || !coleccion_.escena(id)) return;
  modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.escenas.begin(), c.escenas.end(), [&](const auto& e) { return e.id == id; });
    it->nombre = nombre;
  });
}

void MotorTravia::moverEscena(const Uuid& id, int paso) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto escena = coleccion_.escena(id);
  if (!escena) return;
  // Positions in the whole list of the scenes of that canvas.
  std::vector<std::size_t> posiciones;
  std::size_t propia = 0;
  for (std::size_t i = 0; i < coleccion_.escenas.size(); ++i) {
    if (coleccion_.escenas[i].lienzo != escena->lienzo) continue;
    if (coleccion_.escenas[i].id == id) propia = posiciones.size();
    posiciones.push_back(i);
  }
  const auto destino = static_cast<long long>(propia) + paso;
  if (destino < 0 || destino >= static_cast<long long>(posiciones.size())) return;
  modificarColeccion([&](Coleccion& c) {
    std::swap(c.escenas[posiciones[propia]], c.escenas[posiciones[static_cast<std::size_t>(destino)]]);
  });
}

}  // namespace travia
