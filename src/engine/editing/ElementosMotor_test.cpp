#include <gtest/gtest.h>

#include "testing/engine/MotorEdicion.h"
#include "sources/CatalogoFuentes.h"

namespace travia {
namespace {

using pruebas::H;
using pruebas::V;

class ElementosMotor : public pruebas::MotorEdicion {
 protected:
  void SetUp() override { arrancar(conEscenas({{"A", H}, {"B", H}, {"Escena vertical", V}})); }
  std::vector<DefinicionElemento> deEscena(const std::string& nombre) const {
    return motor_->coleccion().escena(idEscena(nombre))->elementos;
  }
  std::vector<Uuid> ids(const std::vector<DefinicionElemento>& lista) const {
    std::vector<Uuid> r;
    for (const auto& e : lista) r.push_back(e.id);
    return r;
  }
  // Places a test colour source; returns its element.
  Uuid colocar(Orientacion o = H) {
    const auto fuente = motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, o);
    EXPECT_TRUE(fuente.has_value());
    return *motor_->seleccion(o);
  }
  std::shared_ptr<ElementoEscena> item(const Uuid& elemento) const { return motor_->vivos().elementos.at(elemento); }
};

// Catches names made unique against scenes instead of sources, a translated
// catalogue name left untranslated, and defaults missing from a new source.
TEST_F(ElementosMotor, AgregarFuenteNombraLaFuenteUnicaEntreLasFuentes) {
  const auto* color = CatalogoFuentes::tipo(CatalogoFuentes::color);
  ASSERT_NE(color, nullptr);
  struct Caso {
    std::string tipo;
    std::optional<std::string> nombre;
    std::string esperado;
  };
  const std::vector<Caso> casos{
      {"fuente_color", {}, "Fuente de color"},
      {"fuente_color", {}, "Fuente de color 2"},
      {"color_prueba", "Fondo", "Fondo"},
      {"color_prueba", "Fondo", "Fondo 2"},
      {"color_prueba", "A", "A"},  // a scene's name does not count
      {"de_otra_version", {}, "Fuente"},
      {"de_otra_version", {}, "Fuente 2"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.esperado);
    const auto id = motor_->agregarFuente(caso.tipo, caso.nombre, std::nullopt, H);
    ASSERT_TRUE(id);
    const auto f = motor_->coleccion().fuente(*id);
    EXPECT_EQ(f->nombre, caso.esperado);
    EXPECT_EQ(f->tipo, caso.tipo);
    EXPECT_EQ(f->ajustes, caso.tipo == "fuente_color" ? color->ajustesPorDefecto : DiccionarioAjustes{});
    EXPECT_EQ(f->filtros.size(), 0U);
    EXPECT_EQ(f->volumenDB, 0.0);
    const auto arriba = motor_->elementos(H).front();
    EXPECT_EQ(arriba.fuente, *id);
    EXPECT_EQ(arriba, (DefinicionElemento{.id = arriba.id, .fuente = *id}));
  }
}

// Catches a new source first built with its type's defaults and given its settings afterwards: it starts
// without the file it is meant to show, and says so («Elige un archivo…»). Built once, with them, over the
// defaults; an existing source placed again keeps its own.
TEST_F(ElementosMotor, LosAjustesDeUnaFuenteNuevaEstanDesdeQueSeConstruye) {
  const DiccionarioAjustes ajustes{{"archivo", ValorAjuste::texto("/fotos/logo.png")}};
  const auto id = motor_->agregarFuente("color_prueba", "Logo", std::nullopt, H, ajustes);
  ASSERT_TRUE(id);
  e_.cola->ejecutarPendientes();
  const auto creadas = e_.creadas();
  ASSERT_EQ(creadas.size(), 1u);
  EXPECT_EQ(creadas[0].ajustes, ajustes);
  EXPECT_EQ(motor_->coleccion().fuente(*id)->ajustes, ajustes);

  const auto* color = CatalogoFuentes::tipo(CatalogoFuentes::color);
  ASSERT_NE(color, nullptr);
  auto esperados = color->ajustesPorDefecto;
  esperados["ancho"] = ValorAjuste::numero(640);
  const auto conDefecto =
      motor_->agregarFuente("fuente_color", std::nullopt, std::nullopt, H, {{"ancho", ValorAjuste::numero(640)}});
  ASSERT_TRUE(conDefecto);
  EXPECT_EQ(motor_->coleccion().fuente(*conDefecto)->ajustes, esperados);

  ASSERT_EQ(motor_->agregarFuente("", std::nullopt, id, V, {{"archivo", ValorAjuste::texto("otro.png")}}), id);
  EXPECT_EQ(motor_->coleccion().fuente(*id)->ajustes, ajustes);
}

// The element goes on top of the edited scene (the preview in studio mode),
// is selected and makes its canvas the edited one.
TEST_F(ElementosMotor, ElElementoNuevoVaArribaDeLaEscenaEditadaYQuedaElegido) {
  const Uuid primero = colocar();
  EXPECT_EQ(ids(deEscena("A")), std::vector<Uuid>{primero});
  EXPECT_EQ(viva(idEscena("A"))->elementos.size(), 1U);

  motor_->alternarModoEstudio();
  motor_->elegirEscena(idEscena("B"), H);
  motor_->establecerLienzoEditado(V);
  const auto fuente = *motor_->definicionElemento(primero);
  ASSERT_TRUE(motor_->agregarFuente("", std::nullopt, fuente.fuente, H));
  EXPECT_EQ(motor_->coleccion().fuentes.size(), 1U) << "an existing source makes no definition";
  EXPECT_EQ(deEscena("A").size(), 1U);
  ASSERT_EQ(deEscena("B").size(), 1U);
  EXPECT_EQ(deEscena("B")[0].fuente, fuente.fuente);
  EXPECT_EQ(motor_->seleccion(H), deEscena("B")[0].id);
  EXPECT_EQ(motor_->lienzoEditado(), H);
  EXPECT_EQ(viva(idEscena("B"))->elementos[0]->fuente, motor_->fuenteViva(fuente.fuente));
}

// The fault the design left open: a scene placed in itself, or in a scene it
// shows, would silently draw nothing there.
TEST_F(ElementosMotor, UnaEscenaNoSeAnidaEnSiMismaNiEnLaQueLaContiene) {
  const Uuid a = idEscena("A"), b = idEscena("B"), v = idEscena("Escena vertical");
  EXPECT_FALSE(motor_->admiteEscenaAnidada(a, H));
  EXPECT_EQ(motor_->agregarFuente("escena", std::nullopt, a, H), std::nullopt);
  EXPECT_TRUE(motor_->admiteEscenaAnidada(b, H));
  EXPECT_EQ(motor_->agregarFuente("escena", std::nullopt, b, H), b);  // A shows B
  // The vertical scene shows A, which shows B: B may not show either.
  motor_->elegirEscena(v, V);
  EXPECT_EQ(motor_->agregarFuente("escena", std::nullopt, a, V), a);
  motor_->elegirEscena(b, H);
  EXPECT_FALSE(motor_->admiteEscenaAnidada(a, H));
  EXPECT_FALSE(motor_->admiteEscenaAnidada(v, H));
  const auto antes = motor_->coleccion();
  EXPECT_EQ(motor_->agregarFuente("escena", std::nullopt, v, H), std::nullopt);
  EXPECT_EQ(motor_->coleccion(), antes);
  EXPECT_EQ(viva(a)->elementos[0]->fuente, viva(b));
}

TEST_F(ElementosMotor, SinEscenaEditadaNoSeAgregaNada) {
  motor_->modificarColeccion([](Coleccion& c) { c.escenaActual["Horizontal"] = Uuid::nuevo(); });
  const auto antes = motor_->coleccion();
  EXPECT_EQ(motor_->agregarFuente("color_prueba", std::nullopt, std::nullopt, H), std::nullopt);
  EXPECT_EQ(motor_->coleccion(), antes);
  EXPECT_TRUE(motor_->elementos(H).empty());
}

// Fitting happens on the first look after 0.4 s, only for a source larger
// than the canvas by more than a pixel, and gives up after eleven looks at a
// source with no picture.
TEST_F(ElementosMotor, ElElementoNuevoSeAjustaAlLienzoSiNoCabe) {
  struct Caso {
    const char* nombre;
    Tamano tamano;        // what the source reports from the start
    double segundosSinTamano;  // how long it reports 0×0 first
    bool ajustado;
  };
  const std::vector<Caso> casos{
      {"el doble del lienzo", {128, 72}, 0, true},
      {"igual al lienzo", {64, 36}, 0, false},
      {"un píxel más", {65, 37}, 0, false},
      {"más ancho solo", {66, 10}, 0, true},
      {"tamaño al cabo de 4 s", {128, 72}, 4.0, true},
      {"sin tamaño durante 5 s", {128, 72}, 5.0, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const Uuid elemento = colocar();
    const auto fuente = e_.creadaDe("color_prueba");
    fuente->establecerTamano(caso.segundosSinTamano > 0 ? Tamano{} : caso.tamano);
    e_.cola->avanzar(caso.segundosSinTamano > 0 ? caso.segundosSinTamano - 0.05 : 0.35);
    EXPECT_EQ(motor_->definicionElemento(elemento)->caja, TipoAjusteCaja::ninguno) << "not before its look";
    fuente->establecerTamano(caso.tamano);
    e_.cola->avanzar(6.0);
    const auto d = *motor_->definicionElemento(elemento);
    if (caso.ajustado) {
      EXPECT_EQ(d.caja, TipoAjusteCaja::escalarDentro);
      EXPECT_EQ(d.tamanoCaja, (Tamano{64, 36}));
      EXPECT_EQ(item(elemento)->tipoCaja, TipoAjusteCaja::escalarDentro);
    } else {
      EXPECT_EQ(d, (DefinicionElemento{.id = elemento, .fuente = d.fuente}));
    }
    motor_->quitarElemento(elemento);
  }
}

TEST_F(ElementosMotor, UnElementoQuitadoAntesDeSuAjusteNoSeAjusta) {
  const Uuid elemento = colocar();
  e_.creadaDe("color_prueba")->establecerTamano({500, 500});
  const auto fuente = motor_->definicionElemento(elemento)->fuente;
  motor_->quitarElemento(elemento);
  e_.cola->avanzar(1.0);
  EXPECT_FALSE(motor_->definicionElemento(elemento));
  EXPECT_FALSE(motor_->coleccion().fuente(fuente));
}

// Removal sweeps only where the design does: the last element of a source
// takes the source (and its live object) with it; a second element keeps it;
// removing a scene or reordering never does.
TEST_F(ElementosMotor, QuitarElementoQuitaLasFuentesQueNadieMuestra) {
  const Uuid uno = colocar();
  const Uuid fuente = motor_->definicionElemento(uno)->fuente;
  motor_->elegirEscena(idEscena("B"), H);
  motor_->agregarFuente("", std::nullopt, fuente, H);
  const Uuid dos = *motor_->seleccion(H);
  const auto viva = e_.creadaDe("color_prueba");

  motor_->alExtremo(dos, false);
  motor_->alExtremo(dos, true);
  EXPECT_EQ(motor_->fuenteViva(fuente), viva);

  motor_->quitarElemento(uno);
  EXPECT_TRUE(motor_->coleccion().fuente(fuente));
  EXPECT_EQ(motor_->fuenteViva(fuente), viva);
  EXPECT_EQ(motor_->seleccion(H), dos) << "another element's selection stays";

  motor_->quitarElemento(dos);
  EXPECT_FALSE(motor_->coleccion().fuente(fuente));
  EXPECT_EQ(motor_->fuenteViva(fuente), nullptr);
  EXPECT_EQ(viva->llamadas().back(), "detener");
  EXPECT_EQ(motor_->seleccion(H), std::nullopt);
}

TEST_F(ElementosMotor, OrdenDeLosElementos) {
  const Uuid a = colocar(), b = colocar(), c = colocar();
  EXPECT_EQ(ids(motor_->elementos(H)), (std::vector<Uuid>{c, b, a})) << "topmost first";
  const auto itemC = item(c);
  struct Caso {
    const char* nombre;
    std::function<void()> hacer;
    std::vector<Uuid> abajoArriba;
  };
  const std::vector<Caso> casos{
      {"subir el de arriba", [&] { motor_->moverElemento(c, 1); }, {a, b, c}},
      {"bajar el de abajo", [&] { motor_->moverElemento(a, -1); }, {a, b, c}},
      {"subir el de abajo", [&] { motor_->moverElemento(a, 1); }, {b, a, c}},
      {"bajar dos", [&] { motor_->moverElemento(c, -2); }, {c, a, b}},
      {"un paso fuera", [&] { motor_->moverElemento(c, -1); }, {c, a, b}},
      {"al frente", [&] { motor_->alExtremo(c, true); }, {a, b, c}},
      {"al frente el de arriba", [&] { motor_->alExtremo(c, true); }, {a, b, c}},
      {"al fondo", [&] { motor_->alExtremo(b, false); }, {b, a, c}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    caso.hacer();
    EXPECT_EQ(ids(deEscena("A")), caso.abajoArriba);
    std::vector<std::shared_ptr<ElementoEscena>> vivos;
    for (const auto& id : caso.abajoArriba) vivos.push_back(item(id));
    EXPECT_EQ(viva(idEscena("A"))->elementos, vivos);
  }
  EXPECT_EQ(item(c), itemC) << "reordering keeps the live item";
}

// Hiding and locking through a change of the definition reach the live item;
// a change to an id that names nothing changes nothing.
TEST_F(ElementosMotor, OcultarBloquearYCambiarLaFuente) {
  const Uuid e = colocar();
  motor_->actualizarElemento(e, [](DefinicionElemento& d) { d.visible = false; });
  motor_->actualizarElemento(e, [](DefinicionElemento& d) { d.bloqueado = true; });
  EXPECT_FALSE(item(e)->visible);
  EXPECT_TRUE(item(e)->bloqueado);
  const Uuid fuente = motor_->definicionElemento(e)->fuente;
  motor_->actualizarFuente(fuente, [](DefinicionFuente& f) { f.ajustes["color"] = ValorAjuste::color(0xFF112233); });
  EXPECT_EQ(e_.creadaDe("color_prueba")->ajustes().at("color"), ValorAjuste::color(0xFF112233));
  const auto antes = motor_->coleccion();
  motor_->actualizarElemento(Uuid::nuevo(), [](DefinicionElemento& d) { d.visible = true; });
  motor_->actualizarFuente(Uuid::nuevo(), [](DefinicionFuente& f) { f.nombre = "x"; });
  EXPECT_EQ(motor_->coleccion(), antes);
}

// The live item changes and its transform, and only that, reaches the
// document; a transform no document can hold leaves both as they were.
TEST_F(ElementosMotor, TransformarEscribeLaTransformacionEnLaDefinicion) {
  const Uuid e = colocar();
  motor_->actualizarElemento(e, [](DefinicionElemento& d) { d.recorte = {1, 2, 3, 4}; });
  motor_->transformar(e, [](ElementoEscena& x) {
    x.posicion = {5, 6};
    x.escala = {2, -1};
    x.rotacion = 45;
    x.alineacion = AlineacionElemento::centro;
    x.tipoCaja = TipoAjusteCaja::estirar;
    x.tamanoCaja = {10, 20};
    x.modoMezcla = ModoMezclaElemento::pantalla;
  });
  const auto d = *motor_->definicionElemento(e);
  EXPECT_EQ(d.posicion, (Punto{5, 6}));
  EXPECT_EQ(d.escala, (Tamano{2, -1}));
  EXPECT_EQ(d.rotacion, 45);
  EXPECT_EQ(d.alineacion, AlineacionElemento::centro);
  EXPECT_EQ(d.caja, TipoAjusteCaja::estirar);
  EXPECT_EQ(d.tamanoCaja, (Tamano{10, 20}));
  EXPECT_EQ(d.recorte, (DefinicionElemento::Recorte{1, 2, 3, 4}));
  EXPECT_EQ(d.modoMezcla, ModoMezclaElemento::normal) << "only the transform is copied";

  const auto antes = motor_->coleccion();
  motor_->transformar(e, [](ElementoEscena& x) { x.posicion.x = std::numeric_limits<double>::quiet_NaN(); });
  EXPECT_EQ(motor_->coleccion(), antes);
  EXPECT_EQ(item(e)->posicion, (Punto{5, 6}));
}

}  // namespace
}  // namespace travia
