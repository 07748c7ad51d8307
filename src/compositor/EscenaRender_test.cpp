/*
 * Checks a scene as an ordered stack of items, as a composed picture and as a tree of sound
 * sources. Recording sources count how often they are asked for a picture, which shows how far
 * composition went into nested scenes, while flat colour sources give pixels that can be worked
 * out by hand. One context carries depth, canvas size and a scene count through the nesting, and
 * some tests look at it again after componer returns. Scenes that contain each other form a cycle
 * of shared pointers, so those tests empty elementos at the end. The last test turns to the filter
 * registry.
 */
#include "compositor/EscenaRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "compositor/FuncionesComposicion.h"
#include "compositor/RegistroFiltrosFuente.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

using plataforma::ColorRGBA;
using plataforma::Imagen;
using pruebas::FuenteColorPrueba;
using pruebas::FuenteRegistroPrueba;
using Elementos = std::vector<std::shared_ptr<ElementoEscena>>;

std::shared_ptr<FuenteColorPrueba> color(ColorRGBA c, Tamano t) { return std::make_shared<FuenteColorPrueba>(c, t); }

TEST(EscenaRender, OrdenDeLaPila) {
  EscenaRender s("s", {64, 36});
  auto a = s.agregar(color({1, 0, 0, 1}, {1, 1}), "a");
  auto b = s.agregar(color({1, 0, 0, 1}, {1, 1}), "b");
  auto c = s.agregar(color({1, 0, 0, 1}, {1, 1}), "c");
  EXPECT_EQ(a->nombre, "a");
  auto arriba = std::make_shared<ElementoEscena>(nullptr, "arriba");
  auto abajo = std::make_shared<ElementoEscena>(nullptr, "abajo");
  // With three items in the stack, 99 is limited to 3 and puts arriba on top, while -5 is limited
  // to 0 and puts abajo at the bottom.
  s.agregar(arriba, 99);
  s.agregar(abajo, -5);
  EXPECT_EQ(s.elementos, (Elementos{abajo, a, b, c, arriba}));
  auto ajeno = std::make_shared<ElementoEscena>(nullptr, "ajeno");
  // None of these three calls may change the stack: ajeno isn't in it, arriba is already on top
  // and abajo already at the bottom.
  s.mover(ajeno, 0);
  s.subir(arriba);
  s.bajar(abajo);
  EXPECT_EQ(s.elementos, (Elementos{abajo, a, b, c, arriba}));
  // From abajo, a, b, c, arriba: subir gives abajo, b, a, c, arriba; alFrente gives b, a, c,
  // arriba, abajo; alFondo gives c, b, a, arriba, abajo.
  s.subir(a);
  s.alFrente(abajo);
  s.alFondo(c);
  EXPECT_EQ(s.elementos, (Elementos{c, b, a, arriba, abajo}));
  EXPECT_EQ(s.indice(a), 2u);
  EXPECT_EQ(s.indice(ajeno), std::nullopt);
  // a is already in the stack when it is added again, and a single quitar must leave no trace of
  // it.
  s.agregar(a);
  s.quitar(a);
  EXPECT_EQ(s.elementos, (Elementos{c, b, arriba, abajo}));
}

TEST(EscenaRender, ProfundidadMaximaYEscenaQueSeContiene) {
  auto s = std::make_shared<EscenaRender>("s", Tamano{16, 16});
  auto registro = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true, Imagen::color({1, 1, 1, 1}));
  s->agregar(registro);
  // The scene becomes its own topmost item, so each level holds registro and the next level down
  // until the depth limit stops it.
  s->agregar(s);
  ContextoRenderComposicion c(nullptr, 0, {64, 36}, 30);
  const Imagen imagen = s->componer(c);
  // Eight levels (depths 0…7) asked the source for a picture; the ninth drew nothing.
  EXPECT_EQ(registro->imagenesPedidas(), 8);
  // The context leaves the composition as it entered, with depth 0 and the 64×36 canvas rather
  // than the scene's 16×16, so the caller can go on using it.
  EXPECT_EQ(c.profundidad, 0);
  EXPECT_EQ(c.tamanoLienzo, (Tamano{64, 36}));
  EXPECT_EQ(imagen.extension(), plataforma::Rect(0, 0, 16, 16));
  EXPECT_EQ(s->fuentesConAudio(), (std::vector<std::shared_ptr<FuenteMedios>>{registro}));
  EXPECT_TRUE(s->tomarCortada()) << "the ninth level was cut";
  EXPECT_FALSE(s->tomarCortada()) << "told once per look";
  s->elementos.clear();  // breaks the cycle
}

// Two scenes that hold each other eight times over made about two million scene compositions per frame
// (and as many walks for the sound): one picture composes a bounded number of scenes, the rest draw
// transparent, and the walk for sound visits each scene once per depth.
TEST(EscenaRender, EscenasQueSeContienenMuchasVecesTienenUnLimitePorImagen) {
  auto a = std::make_shared<EscenaRender>("a", Tamano{16, 16});
  auto b = std::make_shared<EscenaRender>("b", Tamano{16, 16});
  auto registro = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true, Imagen::color({1, 1, 1, 1}));
  // Even depths compose a and odd depths b, each holding the other eight times. With the depth
  // limit alone, eight levels would mean 1 + 8 + 64 + … + 8^7 = 2,396,745 compositions.
  for (int i = 0; i < 8; ++i) {
    a->agregar(b);
    b->agregar(a);
  }
  b->agregar(registro);
  ContextoRenderComposicion c(nullptr, 0, {64, 36}, 30);
  const Imagen imagen = a->componer(c);
  EXPECT_EQ(c.escenasCompuestas, 256);
  // Only b holds registro, and holds it once, so the requests can't outnumber the composed scenes.
  // A scene at depth 7 is a b: its nested a scenes are too deep, but its registro is still asked,
  // hence the lower bound of 1 below.
  EXPECT_LE(registro->imagenesPedidas(), 256);
  EXPECT_TRUE(a->tomarCortada() || b->tomarCortada());
  EXPECT_GE(registro->imagenesPedidas(), 1);
  EXPECT_EQ(c.profundidad, 0);
  EXPECT_EQ(imagen.extension(), plataforma::Rect(0, 0, 16, 16));
  EXPECT_EQ(a->fuentesConAudio(), (std::vector<std::shared_ptr<FuenteMedios>>{registro}));
  a->elementos.clear();  // breaks the cycle
  b->elementos.clear();
}

// Catches a bound on scenes per picture that blanks the 65th scene of a legitimate wall of nested scenes,
// and a cut that leaves no trace for the engine to tell.
TEST(EscenaRender, UnaParedDeEscenasAnidadasSeVeEnteraYUnaCadenaProfundaSeCorta) {
  struct Caso {
    const char* nombre;
    int paneles;   // scenes side by side in the wall
    int porPanel;  // scenes inside each of them
    int cadena;    // a chain of this many scenes each inside the last, beside the wall
    bool cortada;  // whether some scene draws transparent
  };
  // Scenes composed, wall included: 81 in the first row and 1 + 80 × 3 = 241 in the second, both
  // under the limit of 256. The chains test depth instead: 7 links end at depth 7, 10 links go
  // past it.
  const Caso casos[] = {
      {"80 scenes side by side", 80, 0, 0, false},
      {"80 scenes holding 2 each", 80, 2, 0, false},
      {"a chain 7 deep: eight levels with the wall", 0, 0, 7, false},
      {"a chain 10 deep", 0, 0, 10, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto pared = std::make_shared<EscenaRender>("pared", Tamano{64, 64});
    std::vector<std::shared_ptr<EscenaRender>> escenas;
    std::vector<std::shared_ptr<FuenteRegistroPrueba>> fuentes;
    // Gives the scene a source of its own. fuentes and escenas grow in step, so a request counted
    // on a source stands for one composition of its scene.
    auto conFuente = [&](const std::shared_ptr<EscenaRender>& escena) {
      fuentes.push_back(std::make_shared<FuenteRegistroPrueba>(Tamano{2, 2}, false, Imagen::color({1, 1, 1, 1})));
      escena->agregar(fuentes.back());
      escenas.push_back(escena);
    };
    for (int i = 0; i < c.paneles; ++i) {
      auto panel = std::make_shared<EscenaRender>("panel", Tamano{8, 8});
      conFuente(panel);
      for (int k = 0; k < c.porPanel; ++k) {
        auto dentro = std::make_shared<EscenaRender>("dentro", Tamano{4, 4});
        conFuente(dentro);
        panel->agregar(dentro);
      }
      pared->agregar(panel);
    }
    // Each link goes inside the one before. The chain rows have no panels, so link i of escenas
    // sits at depth i + 1.
    std::shared_ptr<EscenaRender> ultima = pared;
    for (int i = 0; i < c.cadena; ++i) {
      auto siguiente = std::make_shared<EscenaRender>("eslabón", Tamano{8, 8});
      conFuente(siguiente);
      ultima->agregar(siguiente);
      ultima = siguiente;
    }
    ContextoRenderComposicion ctx(nullptr, 0, {64, 64}, 30);
    (void)pared->componer(ctx);
    // The wall is depth 0, so the chain's scenes sit at depths 1…n and the eighth level is the last drawn.
    const int dibujadas = c.paneles * (1 + c.porPanel) + std::min(c.cadena, 7);
    int pedidas = 0;
    // Counts sources asked exactly once; a scene composed twice would drop out and make the sum
    // fall short.
    for (const auto& f : fuentes) pedidas += f->imagenesPedidas() == 1;
    EXPECT_EQ(pedidas, dibujadas);
    bool cortada = pared->tomarCortada();
    for (std::size_t i = 0; i < escenas.size(); ++i) {
      // Reading clears the mark, so it is kept in a variable. Called on the right of the ||, it
      // would be skipped once cortada is true, and later scenes would go unchecked.
      const bool esta = escenas[i]->tomarCortada();
      cortada = cortada || esta;
      if (esta) {
        // Index 7 is the link at depth 8. The links below it were never reached, so they have no
        // cut to report.
        EXPECT_EQ(i, 7u) << "the scene cut is the one at the ninth level";
      }
    }
    EXPECT_EQ(cortada, c.cortada);
  }
}

TEST(EscenaRender, FuentesConAudioUnaVezEnOrdenDeEncuentro) {
  auto voz = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true);
  auto musica = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true);
  auto oculta = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true);
  auto anidada = std::make_shared<FuenteRegistroPrueba>(Tamano{4, 4}, true);
  auto muda = color({1, 1, 1, 1}, {4, 4});
  auto grupo = std::make_shared<EscenaRender>("grupo", Tamano{8, 8}, true);
  grupo->agregar(anidada);
  grupo->agregar(voz);
  // The group will be hidden while its own item stays visible, so a walk of visible items has to
  // stop at the group and not reach musica.
  auto grupoOculto = std::make_shared<EscenaRender>("grupo oculto", Tamano{8, 8}, true);
  grupoOculto->agregar(musica);

  EscenaRender s("s");
  s.agregar(voz);
  s.agregar(muda);
  s.agregar(grupo);
  s.agregar(oculta)->establecerVisible(false, 0);
  s.agregar(grupoOculto)->establecerVisible(false, 0);
  s.agregar(voz);
  using Lista = std::vector<std::shared_ptr<FuenteMedios>>;
  // voz can be reached three times but keeps the place of its first encounter, ahead of anidada.
  // With hidden items included, oculta and musica follow in stack order.
  EXPECT_EQ(s.fuentesConAudio(), (Lista{voz, anidada}));
  EXPECT_EQ(s.fuentesConAudio(false), (Lista{voz, anidada, oculta, musica}));
  EXPECT_FALSE(s.tieneAudio());
}

TEST(EscenaRender, PruebaDeImpacto) {
  EscenaRender s("s", {100, 100});
  auto abajo = s.agregar(color({1, 0, 0, 1}, {50, 50}));
  auto bloqueado = s.agregar(color({1, 0, 0, 1}, {20, 20}));
  bloqueado->bloqueado = true;
  auto oculto = s.agregar(color({1, 0, 0, 1}, {100, 100}));
  oculto->establecerVisible(false, 0);
  // The point (10, 10) lies in all three boxes. The hidden item is on top yet never wins, and the
  // flag decides between the locked one and the one below it.
  EXPECT_EQ(s.elemento({10, 10}, false), abajo);
  EXPECT_EQ(s.elemento({10, 10}, true), bloqueado);
  EXPECT_EQ(s.elemento({50, 50}, false), abajo) << "edges count";
  // Only the hidden 100×100 item covers this point, and asking for locked items doesn't bring
  // hidden ones back.
  EXPECT_EQ(s.elemento({70, 70}, true), nullptr);
}

TEST(EscenaRender, EscenaVaciaYConFondo) {
  EscenaRender s("s", {8, 4});
  ContextoRenderComposicion c(nullptr, 0, {8, 4}, 30);
  EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(s.componer(c), 8, 4), 3, 2), (pruebas::Bgra8{0, 0, 0, 0}));
  s.colorFondo = ColorRGBA{0, 1, 0, 1};
  EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(s.componer(c), 8, 4), 3, 2), (pruebas::Bgra8{0, 255, 0, 255}));
  auto r = std::make_shared<FuenteRegistroPrueba>(Tamano{1, 1});
  s.agregar(r);
  // Starting and stopping the scene reaches the sources of its items, in the order of the calls.
  s.iniciar();
  s.detener();
  EXPECT_EQ(r->llamadas(), (std::vector<std::string>{"iniciar", "detener"}));
}

// A composed 64×36 scene against pixels worked out here from the item
// definitions: background, an opaque item, a half-transparent item doubled
// with nearest sampling and mirrored, an additive item, and a nested scene
// placed by its centre.
TEST(EscenaRender, ImagenDeReferencia) {
  using RGBA = std::array<double, 4>;  // premultiplied
  auto s = std::make_shared<EscenaRender>("s", Tamano{64, 36});
  s->colorFondo = ColorRGBA{0, 0, 1, 1};
  auto opaco = s->agregar(color({1, 0, 0, 1}, {16, 8}));
  opaco->posicion = {4, 4};
  auto medio = s->agregar(color({0, 1, 0, 0.5f}, {10, 10}));
  medio->posicion = {40, 2};
  // The negative x factor mirrors the item within its box: 10 × 2 = 20 pixels each way, still
  // spanning x 40–59 and y 2–21.
  medio->escala = {-2, 2};
  medio->filtradoEscala = FiltradoEscalaElemento::punto;
  auto suma = s->agregar(color({0.25f, 0.25f, 0.25f, 1}, {12, 12}));
  suma->posicion = {10, 8};
  suma->modoMezcla = ModoMezclaElemento::aditivo;
  auto interior = std::make_shared<EscenaRender>("interior", Tamano{8, 6});
  interior->colorFondo = ColorRGBA{1, 1, 0, 1};
  auto anidado = s->agregar(interior);
  anidado->posicion = {50, 30};
  // With its centre at (50, 30), the 8×6 scene spans x 46–53 and y 27–32.
  anidado->alineacion = AlineacionElemento::centro;

  auto dentro = [](int x, int y, double x0, double y0, double w, double h) {
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
  };
  // Applies the items in stack order, each step working on the colour left by those below.
  auto esperado = [&](int x, int y) {  // y from the top
    RGBA p{0, 0, 1, 1};
    if (dentro(x, y, 4, 4, 16, 8)) p = {1, 0, 0, 1};
    // Over the blue background this gives {0, 0.5, 0.5, 1}.
    if (dentro(x, y, 40, 2, 20, 20)) p = {p[0] * 0.5, 0.5 + p[1] * 0.5, p[2] * 0.5, 1};
    if (dentro(x, y, 10, 8, 12, 12)) {
      // Alpha is left at 1 and each colour is clipped at 1: over opaco the sum is {1, 0.25, 0.25},
      // over the bare background {0.25, 0.25, 1}.
      for (int i = 0; i < 3; ++i) p[i] = std::min(1.0, p[i] + 0.25);
    }
    if (dentro(x, y, 46, 27, 8, 6)) p = {1, 1, 0, 1};
    return p;
  };
  ContextoRenderComposicion c(nullptr, 0, {64, 36}, 30);
  const auto buffer = pruebas::renderBGRA(s->componer(c), 64, 36);
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 64; ++x) {
      const RGBA e = esperado(x, y);
      // The expectation counts rows from the top and the buffer from the bottom, so y = 0 is read
      // at row 35.
      const auto px = pruebas::pixel(*buffer, x, 35 - y);
      const std::array<double, 4> bgra{e[2], e[1], e[0], e[3]};
      for (int i = 0; i < 4; ++i) {
        ASSERT_NEAR(px[i], bgra[i] * 255, 1.0) << "x " << x << " y " << y << " channel " << i;
      }
    }
  }
}

TEST(RegistroFiltrosFuente, PorFuenteViva) {
  auto& r = RegistroFiltrosFuente::compartido();
  auto f = std::make_shared<FiltroVideoComposicion>();
  // Allocated with new rather than make_shared, so the object has memory apart from its control
  // block and a remaining weak reference can't keep its address from being reused.
  std::shared_ptr<FuenteMedios> a(new FuenteColorPrueba({1, 0, 0, 1}, {4, 4}));
  auto b = color({1, 0, 0, 1}, {4, 4});
  EXPECT_TRUE(r.filtros(a).empty());
  r.establecer({f}, a);
  EXPECT_EQ(r.filtros(a).size(), 1u);
  EXPECT_TRUE(r.filtros(b).empty()) << "same settings, different object";
  r.establecer({}, a);
  EXPECT_TRUE(r.filtros(a).empty());

  // A new source in the memory of a dead one starts without its filters.
  r.establecer({f}, a);
  // Kept only to compare addresses, never dereferenced. If the new source lands elsewhere, the
  // check below still runs but doesn't exercise reuse.
  const void* direccion = a.get();
  a.reset();
  std::shared_ptr<FuenteMedios> nueva(new FuenteColorPrueba({1, 0, 0, 1}, {4, 4}));
  if (nueva.get() != direccion) std::cerr << "(the allocator did not reuse the address this time)\n";
  EXPECT_TRUE(r.filtros(nueva).empty());
}

}  // namespace
}  // namespace travia
