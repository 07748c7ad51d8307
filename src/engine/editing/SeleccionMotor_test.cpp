/*
 * Exercises selection through the engine: clicks that pick an element, arrow keys, deletion and
 * the end of a drag. SetUp places three overlapping elements in one scene, and the tests compare
 * the stored documents with the live items, which a drag lets differ until its transform is saved.
 */
#include <gtest/gtest.h>

#include "testing/engine/MotorEdicion.h"

namespace travia {
namespace {

using pruebas::H;

// The canvas is 64×36 and every test source 32×18: A at the top left, B
// over its lower right quarter, C at the bottom right.
class SeleccionMotor : public pruebas::MotorEdicion {
 protected:
  // The order of placing is the stacking order, C topmost, and it leaves C selected. A covers x
  // 0–32 and y 0–18, B x 16–48 and y 9–27, C x 32–64 and y 18–36.
  void SetUp() override {
    arrancar(conEscenas({{"Escena", H}, {"Otra", H}, {"Escena vertical", Orientacion::vertical}}));
    a_ = colocar({0, 0});
    b_ = colocar({16, 9});
    c_ = colocar({32, 18});
  }
  Uuid colocar(Punto p) {
    motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H);
    // Adding a source selects its new element, so the selection gives the id.
    const Uuid id = *motor_->seleccion(H);
    motor_->actualizarElemento(id, [&](DefinicionElemento& d) { d.posicion = p; });
    return id;
  }
  Punto posicion(const Uuid& e) const { return motor_->definicionElemento(e)->posicion; }

  Uuid a_, b_, c_;
};

// Points are top-left-origin canvas pixels, y down.
TEST_F(SeleccionMotor, UnClicEligeElElementoDeArribaSaltandoBloqueadosEInvisibles) {
  struct Caso {
    const char* nombre;
    Punto punto;
    std::function<void(DefinicionElemento&, char)> cambio;  // applied to A, B and C
    std::optional<char> esperado;
  };
  const auto nada = [](DefinicionElemento&, char) {};
  // Point (20, 12) lies in both A and B but outside C. Point (5, 30) tells the y direction:
  // counted from the bottom it would be at 6 and hit A.
  const std::vector<Caso> casos{
      {"solo A", {5, 5}, nada, 'A'},
      {"A y B se solapan: el de arriba", {20, 12}, nada, 'B'},
      {"y hacia abajo", {5, 30}, nada, std::nullopt},
      {"lienzo vacío", {60, 2}, nada, std::nullopt},
      {"B bloqueado deja ver A", {20, 12}, [](DefinicionElemento& d, char n) { d.bloqueado = n == 'B'; }, 'A'},
      {"B invisible deja ver A", {20, 12}, [](DefinicionElemento& d, char n) { d.visible = n != 'B'; }, 'A'},
      {"todos bloqueados", {20, 12}, [](DefinicionElemento& d, char) { d.bloqueado = true; }, std::nullopt},
  };
  const std::map<char, Uuid> ids{{'A', a_}, {'B', b_}, {'C', c_}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    for (const auto& [n, id] : ids) {
      motor_->actualizarElemento(id, [&, n = n](DefinicionElemento& d) {
        // Undoes the previous case's flags before this one applies its own.
        d.bloqueado = false;
        d.visible = true;
        caso.cambio(d, n);
      });
    }
    // No case expects C, so starting from it shows that a miss clears the selection and does not
    // just leave it.
    motor_->establecerSeleccion(H, c_);
    motor_->seleccionarEnLienzo(H, caso.punto);
    EXPECT_EQ(motor_->seleccion(H), caso.esperado ? std::optional<Uuid>(ids.at(*caso.esperado)) : std::nullopt);
  }
}

TEST_F(SeleccionMotor, EnModoEstudioElClicBuscaEnLaVistaPrevia) {
  motor_->alternarModoEstudio();
  motor_->elegirEscena(idEscena("Otra"), H);
  // A covers this point in the scene still on program, so finding nothing shows that the preview
  // is what gets searched.
  motor_->seleccionarEnLienzo(H, {5, 5});
  EXPECT_EQ(motor_->seleccion(H), std::nullopt) << "the preview is empty";
  motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H);
  const auto nuevo = motor_->seleccion(H);
  motor_->establecerSeleccion(H, std::nullopt);
  // The new 32×18 source sits at the top left of the preview scene and covers (5, 5).
  motor_->seleccionarEnLienzo(H, {5, 5});
  EXPECT_EQ(motor_->seleccion(H), nuevo);
  EXPECT_EQ(motor_->elementoSeleccionadoRender(H), motor_->vivos().elementos.at(*nuevo));
}

// Arrow keys: 1 and 10 pixels, the live item and the document together; a
// locked element that is selected moves too; nothing without a selection.
TEST_F(SeleccionMotor, LasFlechasMuevenElSeleccionado) {
  motor_->actualizarElemento(b_, [](DefinicionElemento& d) { d.bloqueado = true; });
  motor_->establecerSeleccion(H, b_);
  struct Caso {
    double dx, dy;
    Punto esperado;
  };
  // The steps add up from B's start at (16, 9): 16 + 1 = 17, then 9 + 10 = 19, then 17 − 10 = 7
  // and 19 − 1 = 18.
  for (const auto& caso : {Caso{1, 0, {17, 9}}, Caso{0, 10, {17, 19}}, Caso{-10, -1, {7, 18}}}) {
    SCOPED_TRACE(testing::Message() << caso.dx << "," << caso.dy);
    motor_->moverSeleccionado(H, caso.dx, caso.dy);
    EXPECT_EQ(posicion(b_), caso.esperado);
    EXPECT_EQ(motor_->elementoSeleccionadoRender(H)->posicion, caso.esperado);
  }
  const auto antes = motor_->coleccion();
  // A move to a position that is not finite must change neither the document nor the live item.
  motor_->moverSeleccionado(H, std::numeric_limits<double>::infinity(), 0);
  EXPECT_EQ(motor_->coleccion(), antes);
  EXPECT_EQ(motor_->elementoSeleccionadoRender(H)->posicion, posicion(b_)) << "the live item stays with its document";
  motor_->establecerSeleccion(H, std::nullopt);
  motor_->moverSeleccionado(H, 1, 1);
  EXPECT_EQ(motor_->coleccion(), antes);
}

TEST_F(SeleccionMotor, SuprimirQuitaElSeleccionadoYSuFuente) {
  motor_->quitarSeleccionado(H);  // C, placed last, is selected
  EXPECT_FALSE(motor_->definicionElemento(c_));
  // Each placed element brought its own source, so deleting C leaves two of three.
  EXPECT_EQ(motor_->coleccion().fuentes.size(), 2U);
  EXPECT_EQ(motor_->seleccion(H), std::nullopt);
  EXPECT_EQ(motor_->elementoSeleccionadoRender(H), nullptr);
  const auto antes = motor_->coleccion();
  // Nothing is selected any more, so a second delete has no target.
  motor_->quitarSeleccionado(H);
  EXPECT_EQ(motor_->coleccion(), antes);
}

// A drag changes the live item only; its end writes the transform once, and
// a drag back to where it began writes nothing at all.
TEST_F(SeleccionMotor, ElFinDeUnArrastreGuardaLaTransformacion) {
  motor_->establecerSeleccion(H, a_);
  auto item = motor_->elementoSeleccionadoRender(H);
  EXPECT_EQ(MotorTravia::tamanoElemento(*item), (Tamano{32, 18}));
  motor_->actualizarElemento(a_, [](DefinicionElemento& d) { d.recorte = {2, 4, 1, 3}; });
  // The crop comes off the source size: 32 − 2 − 4 = 26 wide and 18 − 1 − 3 = 14 high.
  EXPECT_EQ(MotorTravia::tamanoElemento(*item), (Tamano{26, 14}));

  // Plays the part of the drag, writing to the live item alone; the document still says (0, 0)
  // until the save below.
  Compositor::modificar([&] {
    item->posicion = {30, 20};
    item->escala = {0.5, 0.5};
  });
  EXPECT_EQ(posicion(a_), (Punto{0, 0}));
  motor_->guardarTransformacionSeleccionada(H);
  EXPECT_EQ(posicion(a_), (Punto{30, 20}));
  EXPECT_EQ(motor_->definicionElemento(a_)->escala, (Tamano{0.5, 0.5}));

  // Read after the first save, so only the repeated one could raise it.
  const auto version = motor_->cambiosVersion();
  motor_->guardarTransformacionSeleccionada(H);
  EXPECT_EQ(motor_->cambiosVersion(), version) << "an unchanged collection is not reconciled";
}

}  // namespace
}  // namespace travia
