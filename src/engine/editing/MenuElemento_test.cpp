/*
 * Runs the context menu through a whole engine: entries are found by their English title, their
 * actions are run, and both the stored definition and the live item are compared with what is
 * expected. SetUp leaves one selected element, and elegir asks for a new menu on each call, so a
 * title must fit the element's state at that moment. The last test instead keeps menus from
 * earlier and runs their actions after the element, and then the engine, has gone.
 */
#include <gtest/gtest.h>

#include "foundation/Idioma.h"
#include "testing/RecursosPrueba.h"
#include "testing/engine/MotorEdicion.h"

namespace travia {
namespace {

using pruebas::H;

// The menus are read in English through the checkout's own table: every
// title must have its entry there. (The tests' shared translation service
// finds no installed table and shows Spanish.)
std::string enIngles(const std::string& titulo) {
  // Built once, on the first call: the inner lambda sets the language before the reference is
  // handed out, so later calls find the table loaded and already in English.
  static Idioma& ingles = [] () -> Idioma& {
    static Idioma i({pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json"});
    i.actual(IdiomaApp::ingles);
    return i;
  }();
  return ingles.traducir(titulo);
}

// Separators become "---", so one vector comparison checks titles, order and grouping together.
std::vector<std::string> titulos(const std::vector<EntradaMenu>& menu) {
  std::vector<std::string> r;
  for (const auto& e : menu) r.push_back(e.separador ? "---" : enIngles(e.titulo));
  return r;
}

// Looks at each entry, then at its direct submenu, and returns the first match. The reference
// points into `menu`, which must outlive it. A missing title throws, which fails the test instead
// of running some other action.
const EntradaMenu& entrada(const std::vector<EntradaMenu>& menu, const std::string& titulo) {
  for (const auto& e : menu) {
    if (enIngles(e.titulo) == titulo) return e;
    for (const auto& s : e.submenu) {
      if (enIngles(s.titulo) == titulo) return s;
    }
  }
  throw std::runtime_error("no entry " + titulo);
}

// The menu in English, on a 1920×1080 canvas, for an element of a 640×360
// source.
class MenuElemento : public pruebas::MotorEdicion {
 protected:
  // The profile has to be complete before the engine starts with it. Adding a source selects its
  // new element, which is how elemento_ gets its id.
  void SetUp() override {
    auto perfil = perfilEspanol();
    perfil.video.horizontal = {1920, 1080, 1};
    auto coleccion = conEscenas({{"Scene", H}, {"Nested", H}, {"Vertical Scene", Orientacion::vertical}});
    arrancar(coleccion, perfil);
    motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H);
    e_.creadaDe("color_prueba")->establecerTamano({640, 360});
    elemento_ = *motor_->seleccion(H);
  }
  // The temporary menu lives until the end of the full expression, so the entry is still valid
  // while its action runs.
  void elegir(const std::string& titulo) { entrada(motor_->menuElemento(H), titulo).accion(); }
  // Needs elemento_ to be in the documents still, as the optional is dereferenced unchecked.
  DefinicionElemento definicion() const { return *motor_->definicionElemento(elemento_); }
  std::shared_ptr<ElementoEscena> item() const { return motor_->vivos().elementos.at(elemento_); }

  Uuid elemento_;
};

TEST_F(MenuElemento, SinSeleccionSoloAgregarFuenteQueAvisaAlLienzo) {
  motor_->establecerSeleccion(H, std::nullopt);
  std::vector<Orientacion> pedidos;
  auto conexion = motor_->pedidosAgregarFuente().conectar([&](Orientacion o) { pedidos.push_back(o); });
  const auto menu = motor_->menuElemento(H);
  ASSERT_EQ(titulos(menu), std::vector<std::string>{"Add Source…"});
  menu[0].accion();
  EXPECT_EQ(pedidos, std::vector<Orientacion>{H});
  // A selection whose element is gone counts as none.
  motor_->establecerSeleccion(H, Uuid::nuevo());
  EXPECT_EQ(titulos(motor_->menuElemento(H)), std::vector<std::string>{"Add Source…"});
}

TEST_F(MenuElemento, LasEntradasEnOrdenYEnIngles) {
  const auto menu = motor_->menuElemento(H);
  EXPECT_EQ(titulos(menu), (std::vector<std::string>{"Transform", "Order", "---", "Hide", "Lock", "---", "Filters…",
                                                      "Properties…", "Remove"}));
  EXPECT_EQ(titulos(menu[0].submenu),
            (std::vector<std::string>{"Fit to Screen", "Stretch to Screen", "Center on Screen", "Flip Horizontally",
                                      "Flip Vertically", "Rotate 90° Right", "Rotate 90° Left", "---",
                                      "Reset Transform"}));
  EXPECT_EQ(titulos(menu[1].submenu), (std::vector<std::string>{"Move Up", "Move Down", "Bring to Front", "Send to Back"}));
  // An entry has an action exactly when it is neither a separator nor the parent of a submenu; the
  // walk in the last test relies on empty actions being recognisable.
  for (const auto& e : menu) EXPECT_EQ(static_cast<bool>(e.accion), !e.separador && e.submenu.empty()) << e.titulo;

  // A hidden, locked element showing a nested scene.
  motor_->agregarFuente("escena", std::nullopt, idEscena("Nested"), H);
  // Both flags are flipped so that the toggles offer the opposite step, "Show" and "Unlock". An
  // element showing a scene gets neither "Filters…" nor "Properties…".
  motor_->actualizarElemento(*motor_->seleccion(H), [](DefinicionElemento& d) {
    d.visible = false;
    d.bloqueado = true;
  });
  EXPECT_EQ(titulos(motor_->menuElemento(H)),
            (std::vector<std::string>{"Transform", "Order", "---", "Show", "Unlock", "---", "Remove"}));
}

TEST_F(MenuElemento, CadaTransformacionCambiaElItemYSuDefinicion) {
  struct Caso {
    std::string titulo;
    std::function<void(DefinicionElemento&)> antes;
    std::function<void(DefinicionElemento&)> despues;  // the expected definition, from the one before
  };
  // Centring puts the box's top left corner at (1920 − 640) / 2 = 640 and (1080 − 360) / 2 = 360,
  // and a flip does not shift it. Turns wrap at a full circle: 270 + 90 gives 0 and 0 − 90 gives
  // 270, while −100 + 90 stays −10.
  const std::vector<Caso> casos{
      {"Center on Screen", [](DefinicionElemento& d) { d.escala = {-1, 1}; },
       [](DefinicionElemento& d) { d.posicion = {640, 360}; }},
      {"Center on Screen",
       [](DefinicionElemento& d) {
         d.escala = {0.5, -0.5};
         d.alineacion = AlineacionElemento::centro;
         d.rotacion = 30;
       },
       [](DefinicionElemento& d) {
         // At half scale the element measures 320×180, so the corner is (1920 − 320) / 2 = 800 and
         // (1080 − 180) / 2 = 450. The negative height counts by its size alone, the alignment
         // returns to the top left, and the rotation of 30 is kept.
         d.posicion = {800, 450};
         d.alineacion = AlineacionElemento::arribaIzquierda;
       }},
      {"Fit to Screen", [](DefinicionElemento& d) { d.rotacion = 90; d.posicion = {5, 5}; },
       [](DefinicionElemento& d) {
         // The canvas-sized box does the fitting, so escala is left as it was.
         d.caja = TipoAjusteCaja::escalarDentro;
         d.tamanoCaja = {1920, 1080};
         d.rotacion = 0;
         d.posicion = {0, 0};
       }},
      {"Stretch to Screen", [](DefinicionElemento&) {},
       [](DefinicionElemento& d) {
         d.caja = TipoAjusteCaja::estirar;
         d.tamanoCaja = {1920, 1080};
       }},
      {"Flip Horizontally", [](DefinicionElemento& d) { d.escala = {2, 3}; },
       [](DefinicionElemento& d) { d.escala = {-2, 3}; }},
      {"Flip Vertically", [](DefinicionElemento& d) { d.escala = {2, 3}; },
       [](DefinicionElemento& d) { d.escala = {2, -3}; }},
      {"Rotate 90° Right", [](DefinicionElemento& d) { d.rotacion = 270; }, [](DefinicionElemento& d) { d.rotacion = 0; }},
      {"Rotate 90° Right", [](DefinicionElemento& d) { d.rotacion = -100; },
       [](DefinicionElemento& d) { d.rotacion = -10; }},
      {"Rotate 90° Left", [](DefinicionElemento& d) { d.rotacion = 0; }, [](DefinicionElemento& d) { d.rotacion = 270; }},
      // The open point decided: resetting also clears the saved crop.
      {"Reset Transform",
       [](DefinicionElemento& d) {
         d.posicion = {7, 8};
         d.escala = {2, 2};
         d.rotacion = 90;
         d.recorte = {1, 2, 3, 4};
         d.caja = TipoAjusteCaja::estirar;
         d.tamanoCaja = {10, 10};
       },
       [](DefinicionElemento& d) {
         // Everything returns to its default except the identity, the source and tamanoCaja: the
         // {10, 10} stays stored although the box type is reset.
         d = DefinicionElemento{.id = d.id, .fuente = d.fuente, .tamanoCaja = d.tamanoCaja};
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.titulo);
    // The cases share one element, so each starts by wiping what the previous one left.
    motor_->actualizarElemento(elemento_, [](DefinicionElemento& d) {
      d = DefinicionElemento{.id = d.id, .fuente = d.fuente};
    });
    motor_->actualizarElemento(elemento_, caso.antes);
    // Taken before the action runs and then edited by the case, so the comparison also catches a
    // field that the action should not have touched.
    auto esperado = definicion();
    caso.despues(esperado);
    elegir(caso.titulo);
    EXPECT_EQ(definicion(), esperado);
    // The live item is checked on its own, since a correct document does not prove that the scene
    // graph followed.
    EXPECT_EQ(item()->posicion, esperado.posicion);
    EXPECT_EQ(item()->escala, esperado.escala);
    EXPECT_EQ(item()->rotacion, esperado.rotacion);
    EXPECT_EQ(item()->tipoCaja, esperado.caja);
    // Holds for every case: only the reset case sets a crop, and its action clears it.
    EXPECT_EQ(item()->recorte, RecorteElemento{});
  }
}

TEST_F(MenuElemento, GirarCuatroVecesALaDerechaVuelveACero) {
  std::vector<double> giros;
  for (int i = 0; i < 4; ++i) {
    // Each turn starts from the rotation the previous one stored, so the fourth goes from 270 to 0
    // and not to 360.
    elegir("Rotate 90° Right");
    giros.push_back(definicion().rotacion);
  }
  EXPECT_EQ(giros, (std::vector<double>{90, 180, 270, 0}));
}

TEST_F(MenuElemento, OrdenVisibilidadBloqueoVentanasYQuitar) {
  const Uuid abajo = elemento_;
  // The new element lands on top and becomes the selection, so every elegir below acts on
  // `arriba`.
  motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H);
  const Uuid arriba = *motor_->seleccion(H);
  auto orden = [&] {
    std::vector<Uuid> r;
    // A named copy keeps the elements alive for the whole loop.
    const auto escenas = motor_->escenas(H);
    for (const auto& e : escenas[0].elementos) r.push_back(e.id);
    return r;
  };
  elegir("Bring to Front");
  EXPECT_EQ(orden(), (std::vector<Uuid>{abajo, arriba})) << "already on top";
  elegir("Move Down");
  EXPECT_EQ(orden(), (std::vector<Uuid>{arriba, abajo}));
  // Already at the bottom, so a further step down leaves the order alone.
  elegir("Move Down");
  EXPECT_EQ(orden(), (std::vector<Uuid>{arriba, abajo}));
  elegir("Move Up");
  EXPECT_EQ(orden(), (std::vector<Uuid>{abajo, arriba}));
  elegir("Send to Back");
  EXPECT_EQ(orden(), (std::vector<Uuid>{arriba, abajo}));

  elegir("Hide");
  EXPECT_FALSE(motor_->definicionElemento(arriba)->visible);
  elegir("Show");
  EXPECT_TRUE(motor_->definicionElemento(arriba)->visible);
  elegir("Lock");
  EXPECT_TRUE(motor_->vivos().elementos.at(arriba)->bloqueado);
  elegir("Unlock");
  EXPECT_FALSE(motor_->definicionElemento(arriba)->bloqueado);

  // Read now because the definition is gone after "Remove", and the last check still needs the
  // source's id.
  const Uuid fuente = motor_->definicionElemento(arriba)->fuente;
  elegir("Filters…");
  EXPECT_EQ(motor_->filtrosDe(), fuente);
  elegir("Properties…");
  EXPECT_EQ(motor_->propiedadesDe(), fuente);
  elegir("Remove");
  EXPECT_FALSE(motor_->definicionElemento(arriba));
  // No other element shows this source, so it leaves the collection together with its element.
  EXPECT_FALSE(motor_->coleccion().fuente(fuente));
}

// The design's fixed ring of live actions let old items die silently; here an
// action acts on ids: once its element is gone, or the engine, it does nothing.
TEST_F(MenuElemento, UnaAccionSobreUnElementoQuitadoNoHaceNada) {
  const auto menu = motor_->menuElemento(H);
  // Its source stays, shown by another element.
  motor_->agregarFuente("", std::nullopt, definicion().fuente, H);
  motor_->quitarElemento(elemento_);
  // With the source still present, filters and properties that stay closed can only be due to the
  // missing element.
  ASSERT_EQ(motor_->coleccion().fuentes.size(), 1U);
  const auto antes = motor_->coleccion();
  // A named std::function lets the lambda call itself for submenus.
  std::function<void(const std::vector<EntradaMenu>&)> todas = [&](const std::vector<EntradaMenu>& lista) {
    for (const auto& e : lista) {
      // Calling an empty std::function would throw, and separators and submenu parents have one.
      if (e.accion) e.accion();
      todas(e.submenu);
    }
  };
  todas(menu);
  EXPECT_EQ(motor_->coleccion(), antes);
  EXPECT_EQ(motor_->filtrosDe(), std::nullopt);
  EXPECT_EQ(motor_->propiedadesDe(), std::nullopt);

  motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H);
  const auto otro = motor_->menuElemento(H);
  std::weak_ptr<MotorTravia> debil = motor_;
  motor_->detenerTodo();
  // The fixture and e_ each hold the engine, so both must let go before it is destroyed; the
  // assertion below confirms that nothing else keeps it alive.
  motor_.reset();
  e_.motor.reset();
  ASSERT_TRUE(debil.expired());
  // These actions have outlived their engine, so they must find that out before using anything
  // that belonged to it.
  todas(otro);
}

}  // namespace
}  // namespace travia
