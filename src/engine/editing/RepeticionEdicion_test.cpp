// Every editing operation leaves the documents and the live scene graph in
// step: along a long random run of them, reconciling the documents changes
// nothing live, and every fifty operations (the last one included) a fresh
// engine built from the saved documents has the very same live graph.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "foundation/Enumeracion.h"
#include "testing/engine/MotorEdicion.h"

namespace travia {
namespace {

using pruebas::H;
using pruebas::V;
// Change it to explore; a failure prints the operations that led to it.
constexpr std::uint32_t kSemilla = 19;
constexpr int kOperaciones = 500;

// The live graph as text, so a difference shows as one: scenes in id order,
// each with its items bottom to top (element, source, transform, crop, flags),
// the live sources with their types, and each canvas's program and preview.
std::string grafoVivo(MotorTravia& motor) {
  const auto& vivos = motor.vivos();
  auto idDeFuente = [&](const std::shared_ptr<FuenteMedios>& f) -> std::string {
    for (const auto& [id, viva] : vivos.fuentes) {
      if (viva == f) return "fuente " + id.texto();
    }
    for (const auto& [id, viva] : vivos.escenas) {
      if (viva == f) return "escena " + id.texto();
    }
    return "?";
  };
  auto idDeEscena = [&](const std::shared_ptr<EscenaRender>& e) -> std::string {
    if (!e) return "ninguna";
    for (const auto& [id, viva] : vivos.escenas) {
      if (viva == e) return id.texto();
    }
    return "una escena que ya no está";
  };
  std::string r;
  for (const auto& [id, escena] : vivos.escenas) {
    r += fmt::format("escena {} «{}» {}x{}\n", id.texto(), escena->nombre, escena->tamano.ancho, escena->tamano.alto);
    for (const auto& x : escena->elementos) {
      std::string elemento = "?";
      for (const auto& [eid, vivo] : vivos.elementos) {
        if (vivo == x) elemento = eid.texto();
      }
      r += fmt::format("  {} <- {} pos {},{} esc {},{} rot {} al {} caja {} {}x{} rec {},{},{},{} vis {} bloq {} mezcla {}\n",
                       elemento, idDeFuente(x->fuente), x->posicion.x, x->posicion.y, x->escala.ancho, x->escala.alto,
                       x->rotacion, textoDe(x->alineacion), textoDe(x->tipoCaja), x->tamanoCaja.ancho,
                       x->tamanoCaja.alto, x->recorte.izquierda, x->recorte.derecha, x->recorte.arriba,
                       x->recorte.abajo, x->visible, x->bloqueado, textoDe(x->modoMezcla));
    }
  }
  for (const auto& [id, tipo] : vivos.tiposCreados) r += fmt::format("fuente {} {}\n", id.texto(), tipo);
  for (const auto o : {H, V}) {
    const auto& lienzo = motor.compositor().lienzo(o);
    r += fmt::format("lienzo {} programa {}", textoDe(o), idDeEscena(lienzo->escenaPrograma()));
    if (lienzo->modoEstudio()) r += " estudio, vista previa " + idDeEscena(lienzo->escenaVistaPrevia());
    r += "\n";
  }
  return r;
}

class RepeticionEdicion : public pruebas::MotorEdicion {
 protected:
  template <class T>
  const T* alAzar(const std::vector<T>& v) {
    if (v.empty()) return nullptr;
    return &v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(azar_)];
  }
  int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar_); }
  Orientacion lienzoAlAzar() { return entre(0, 2) == 0 ? V : H; }
  std::vector<DefinicionElemento> todosLosElementos() const {
    std::vector<DefinicionElemento> r;
    for (const auto& s : motor_->coleccion().escenas) r.insert(r.end(), s.elementos.begin(), s.elementos.end());
    return r;
  }
  Uuid escenaAlAzar() {
    const auto* e = alAzar(motor_->coleccion().escenas);
    return e ? e->id : Uuid::nuevo();
  }
  Uuid elementoAlAzar() {
    const auto lista = todosLosElementos();
    const auto* e = alAzar(lista);
    return e && entre(0, 9) ? e->id : Uuid::nuevo();
  }
  // Every action of a menu, submenus included.
  static void acciones(const std::vector<EntradaMenu>& menu, std::vector<const EntradaMenu*>& salida) {
    for (const auto& e : menu) {
      if (e.accion) salida.push_back(&e);
      acciones(e.submenu, salida);
    }
  }

  // One operation, as the interface would call it; returns what it did.
  std::string operar() {
    const Orientacion o = lienzoAlAzar();
    const std::string lienzo(textoDe(o));
    switch (entre(0, 21)) {
      case 0: {
        const std::optional<std::string> nombre = entre(0, 2) ? std::nullopt : std::optional<std::string>("Escena");
        motor_->agregarEscena(o, nombre);
        return "agregarEscena " + lienzo;
      }
      case 1: motor_->duplicarEscena(escenaAlAzar()); return "duplicarEscena";
      case 2: motor_->quitarEscena(escenaAlAzar()); return "quitarEscena";
      case 3: {
        static const std::vector<std::string> nombres{"", "  ", "Entrevista", "Escena"};
        motor_->renombrarEscena(escenaAlAzar(), *alAzar(nombres));
        return "renombrarEscena";
      }
      case 4: {
        const int paso = entre(-2, 2);
        motor_->moverEscena(escenaAlAzar(), paso);
        return fmt::format("moverEscena {}", paso);
      }
      case 5:
      case 6: {
        const auto escenas = motor_->escenas(o);
        const auto* e = alAzar(escenas);
        motor_->elegirEscena(e && entre(0, 5) ? e->id : escenaAlAzar(), o);
        return "elegirEscena " + lienzo;
      }
      case 7:
        if (entre(0, 2)) return "nada";
        motor_->alternarModoEstudio();
        return "alternarModoEstudio";
      case 8: motor_->transicionar(o); return "transicionar " + lienzo;
      case 9: {
        static const std::vector<std::string> tipos{"color_prueba", "tono_prueba", "de_otra_version"};
        const auto tipo = *alAzar(tipos);
        motor_->agregarFuente(tipo, std::nullopt, std::nullopt, o);
        // Now and then a source larger than its canvas, to be fitted.
        if (tipo != "de_otra_version" && entre(0, 2) == 0) e_.creadaDe(tipo)->establecerTamano({200, 200});
        return "agregarFuente " + tipo + " " + lienzo;
      }
      case 10: {
        const auto* f = alAzar(motor_->coleccion().fuentes);
        if (!f) return "nada";
        motor_->agregarFuente(f->tipo, std::nullopt, f->id, o);
        return "agregarFuente existente " + lienzo;
      }
      case 11: motor_->agregarFuente("escena", std::nullopt, escenaAlAzar(), o); return "agregarFuente escena " + lienzo;
      case 12: motor_->quitarElemento(elementoAlAzar()); return "quitarElemento";
      case 13: {
        const int paso = entre(-2, 2);
        motor_->moverElemento(elementoAlAzar(), paso);
        return fmt::format("moverElemento {}", paso);
      }
      case 14: {
        const bool arriba = entre(0, 1) == 1;
        motor_->alExtremo(elementoAlAzar(), arriba);
        return fmt::format("alExtremo {}", arriba);
      }
      case 15: {
        const int que = entre(0, 3);
        const int n = entre(0, 6);
        motor_->actualizarElemento(elementoAlAzar(), [&](DefinicionElemento& d) {
          if (que == 0) d.visible = !d.visible;
          if (que == 1) d.bloqueado = !d.bloqueado;
          if (que == 2) d.recorte = {static_cast<double>(n), 1, 0, static_cast<double>(n) / 2};
          if (que == 3) d.modoMezcla = n % 2 ? ModoMezclaElemento::pantalla : ModoMezclaElemento::normal;
        });
        return fmt::format("actualizarElemento {} {}", que, n);
      }
      case 16:
      case 17: {
        // Right click: a point of the canvas, then one of the menu's actions.
        const auto f = motor_->formato(o);
        motor_->seleccionarEnLienzo(o, {static_cast<double>(entre(0, static_cast<int>(f.ancho))),
                                        static_cast<double>(entre(0, static_cast<int>(f.alto)))});
        if (!motor_->seleccion(o) && entre(0, 1)) {
          const auto lista = motor_->elementos(o);
          if (const auto* e = alAzar(lista)) motor_->establecerSeleccion(o, e->id);
        }
        const auto menu = motor_->menuElemento(o);
        std::vector<const EntradaMenu*> lista;
        acciones(menu, lista);
        const auto* accion = *alAzar(lista);
        accion->accion();
        return "menú " + lienzo + ": " + accion->titulo;
      }
      case 18: {
        static const std::vector<double> pasos{1, -1, 10, -10};
        motor_->moverSeleccionado(o, *alAzar(pasos), *alAzar(pasos));
        return "moverSeleccionado " + lienzo;
      }
      case 19:
        if (entre(0, 2)) return "nada";
        motor_->quitarSeleccionado(o);
        return "quitarSeleccionado " + lienzo;
      case 20: {
        // A drag: the live item moves under the lock, the document at mouse up.
        if (auto item = motor_->elementoSeleccionadoRender(o)) {
          const Punto p{static_cast<double>(entre(-20, 80)), static_cast<double>(entre(-20, 80))};
          Compositor::modificar([&] { item->posicion = p; });
        }
        motor_->guardarTransformacionSeleccionada(o);
        return "arrastre " + lienzo;
      }
      default: {
        const double s = entre(0, 9) / 10.0;
        e_.cola->avanzar(s);
        return fmt::format("espera {} s", s);
      }
    }
  }

  std::mt19937 azar_{kSemilla};
};

// Where the canvases do not show what the documents say they show: studio
// mode as the profile says, the program entry on program, and in studio mode
// the preview entry (a scene of that canvas) on preview, else the program.
std::string lienzosFueraDePaso(MotorTravia& motor) {
  std::string r;
  const auto& c = motor.coleccion();
  for (const auto o : {H, V}) {
    const auto& lienzo = motor.compositor().lienzo(o);
    auto viva = [&](std::optional<Uuid> id) -> std::shared_ptr<EscenaRender> {
      const auto d = id ? c.escena(*id) : std::nullopt;
      if (!d || d->lienzo != o || !motor.vivos().escenas.contains(*id)) return nullptr;
      return motor.vivos().escenas.at(*id);
    };
    const bool estudio = motor.perfil().general.modoEstudio;
    const auto programa = viva(motor.escenaActual(o));
    auto previa = estudio ? viva(motor.escenaEditada(o)) : nullptr;
    if (!previa) previa = programa;
    if (lienzo->modoEstudio() != estudio) r += fmt::format("{}: modo estudio\n", textoDe(o));
    if (lienzo->escenaPrograma() != programa) r += fmt::format("{}: programa\n", textoDe(o));
    if (estudio && lienzo->escenaVistaPrevia() != previa) r += fmt::format("{}: vista previa\n", textoDe(o));
  }
  return r;
}

TEST_F(RepeticionEdicion, LosDocumentosGuardadosDanElMismoGrafoVivo) {
  arrancar(pruebas::EntornoMotor::coleccionBasica());
  std::vector<std::string> hechas;
  auto registro = [&] {
    std::string r = fmt::format("semilla {}, operaciones:\n", kSemilla);
    for (const auto& h : hechas) r += h + "\n";
    return r;
  };
  // Starts a fresh engine on the saved documents and compares.
  auto recargar = [&] {
    const std::string antes = grafoVivo(*motor_);
    const Coleccion coleccion = motor_->coleccion();
    motor_->guardarYa();
    motor_->detenerTodo();
    motor_.reset();
    e_.motor.reset();
    e_.cola->ejecutarPendientes();
    motor_ = e_.arrancar();
    EXPECT_EQ(motor_->coleccion(), coleccion) << registro();
    EXPECT_EQ(grafoVivo(*motor_), antes) << registro();
  };
  for (int i = 0; i < kOperaciones && !HasFailure(); ++i) {
    hechas.push_back(fmt::format("{}: {}", i, operar()));
    // The live graph is what reconciling the documents gives, and the
    // canvases show the scenes the documents name.
    const std::string grafo = grafoVivo(*motor_);
    motor_->sincronizar();
    EXPECT_EQ(grafoVivo(*motor_), grafo) << registro();
    EXPECT_EQ(lienzosFueraDePaso(*motor_), "") << registro();
    if (i % 50 == 49) recargar();
  }
  // Enough happened for the comparison to mean something.
  EXPECT_GE(motor_->coleccion().escenas.size(), 3U);
  EXPECT_GE(todosLosElementos().size(), 5U);
}

}  // namespace
}  // namespace travia
