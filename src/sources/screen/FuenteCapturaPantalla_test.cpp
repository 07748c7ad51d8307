#include "sources/screen/FuenteCapturaPantalla.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/Idioma.h"
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"
#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/screen/ServidorXPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using pruebas::ClienteVentanasPrueba;
using pruebas::ServidorXPrueba;
using V = ValorAjuste;

// What these tests wait for comes from other threads, within 10 s unless a case says otherwise.
bool esperarCaptura(const std::function<bool()>& condicion, std::chrono::milliseconds plazo = 10s) {
  return pruebas::esperarQue(condicion, plazo);
}

std::shared_ptr<FuenteCapturaPantalla> crear(const std::string& tipo, DiccionarioAjustes ajustes = {}) {
  auto f = CatalogoFuentes::crearFuente(tipo, ajustes);
  return std::dynamic_pointer_cast<FuenteCapturaPantalla>(f);
}

// The published picture's pixel at (x, y) from the top-left, as 0xRRGGBB.
std::optional<std::uint32_t> rgb(FuenteCapturaPantalla& f, int x, int y) {
  auto imagen = f.imagenActual();
  if (!imagen) return std::nullopt;
  const auto e = imagen->extension();
  const int w = static_cast<int>(e.ancho());
  const int h = static_cast<int>(e.alto());
  if (x >= w || y >= h) return std::nullopt;
  auto b = pruebas::renderBGRA(*imagen, w, h);
  auto p = pruebas::pixel(*b, x, h - 1 - y);
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

struct Escena {
  ServidorXPrueba x;
  ClienteVentanasPrueba cliente;
};

std::optional<Escena> montar() {
  auto x = ServidorXPrueba::iniciar(640, 480);
  if (!x) return std::nullopt;
  auto cliente = ClienteVentanasPrueba::iniciar(x->display());
  if (!cliente) return std::nullopt;
  return Escena{std::move(*x), std::move(*cliente)};
}

TEST(FuenteCapturaPantalla, RegistradaParaLosSeisTiposConSuModo) {
  const std::pair<const char*, ModoCapturaPantalla> casos[] = {
      {"captura_pantalla_macos", ModoCapturaPantalla::pantalla},
      {"captura_pantalla", ModoCapturaPantalla::pantalla},
      {"captura_ventana", ModoCapturaPantalla::ventana},
      {"captura_aplicacion", ModoCapturaPantalla::aplicacion},
      {"captura_audio_aplicacion", ModoCapturaPantalla::audioAplicacion},
      {"captura_salida_audio", ModoCapturaPantalla::audioSistema},
  };
  for (const auto& [tipo, modo] : casos) {
    SCOPED_TRACE(tipo);
    auto f = crear(tipo, {{"tipo", V::texto("ventana")}});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->modo(), std::string(tipo) == "captura_pantalla_macos" ? ModoCapturaPantalla::ventana : modo);
    EXPECT_EQ(f->tieneVideo(), !soloAudio(f->modo()));
  }
  EXPECT_EQ(crear("captura_pantalla_macos", {{"tipo", V::texto("otra")}})->modo(), ModoCapturaPantalla::pantalla);
}

// The display's pixels reach the published picture; a crop applies to the
// next frame without a restart, while fps, display and cursor restart.
TEST(FuenteCapturaPantalla, PantallaRecortesEnVivoYCambiosQueReinician) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->cliente.orden("fondo 202020"));
  ASSERT_NE(e->cliente.crear("roja", 100, 50, 200, 100, 0xff0000, "Roja"), 0u);
  auto f = crear("captura_pantalla", {{"mostrar_cursor", V::booleano(false)}});
  ASSERT_TRUE(f);
  f->iniciar();
  ASSERT_TRUE(esperarCaptura([&] { return f->imagenActual().has_value(); })) << f->aviso().value_or("");
  EXPECT_EQ(f->tamanoNativo(), (Tamano{640, 480}));
  EXPECT_EQ(rgb(*f, 150, 60), 0xff0000u);
  EXPECT_EQ(rgb(*f, 350, 60), 0x202020u);
  EXPECT_EQ(f->aviso(), std::nullopt);

  const auto g = f->generacion();
  f->modificarAjustes([](auto& a) {
    a["recorte_izquierda"] = V::numero(100);
    a["recorte_arriba"] = V::numero(50);
  });
  ASSERT_TRUE(e->cliente.orden("color roja 00ff00"));
  ASSERT_TRUE(esperarCaptura([&] { return f->tamanoNativo() == Tamano{540, 430} && rgb(*f, 0, 0) == 0x00ff00u; }));
  EXPECT_EQ(f->generacion(), g) << "a crop must not restart the stream";

  for (auto [clave, valor] : {std::pair{"fps", V::numero(30)}, std::pair{"mostrar_cursor", V::booleano(true)},
                              std::pair{"pantalla", V::texto("0")}}) {
    SCOPED_TRACE(clave);
    const auto antes = f->generacion();
    f->modificarAjustes([&](auto& a) { a[clave] = valor; });
    EXPECT_EQ(f->generacion(), antes + 2) << "one stop and one start";
    ASSERT_TRUE(esperarCaptura([&] { return f->tieneFlujo(); }));
  }
  f->detener();
  EXPECT_FALSE(f->tieneFlujo());
  const auto parada = f->generacion();
  f->modificarAjustes([](auto& a) { a["fps"] = V::numero(10); });
  EXPECT_EQ(f->generacion(), parada) << "an inactive source does not start";
}

// With nothing changing on screen no frame is published.
TEST(FuenteCapturaPantalla, FotogramasInactivosNoSePublican) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_NE(e->cliente.crear("v", 10, 10, 50, 50, 0x0000ff, "V"), 0u);
  auto f = crear("captura_pantalla", {{"mostrar_cursor", V::booleano(false)}, {"fps", V::numero(120)}});
  f->iniciar();
  ASSERT_TRUE(esperarCaptura([&] { return f->fotogramas() >= 1; }));
  // A change, then quiet: the count must settle while the stream keeps ticking.
  ASSERT_TRUE(e->cliente.orden("color v 00ffff"));
  ASSERT_TRUE(esperarCaptura([&] { return rgb(*f, 20, 20) == 0x00ffffu; }));
  const auto n = f->fotogramas();
  const auto imagen = f->imagenActual();
  std::this_thread::sleep_for(300ms);  // about 36 idle ticks at 120 fps
  EXPECT_LE(f->fotogramas(), n + 1);
  ASSERT_TRUE(f->imagenActual());
  EXPECT_TRUE(f->imagenActual()->mismaQue(*imagen) || f->fotogramas() == n + 1);
  f->detener();
}

// The stored window number is stale (the program restarted): the window is
// found again by application and title, and its new number is stored
// without a restart. A number too large for an X id counts as none.
TEST(FuenteCapturaPantalla, VentanaReencontradaPorAplicacionYTitulo) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_NE(e->cliente.crear("otra", 0, 0, 100, 100, 0x00ff00, "Otra"), 0u);
  const auto id = e->cliente.crear("editor", 200, 100, 120, 80, 0x0000ff, "Editor");
  ASSERT_NE(id, 0u);
  for (double guardado : {123456.0, 4294967296.0 + id}) {
    SCOPED_TRACE(guardado);
    auto f = crear("captura_ventana", {{"ventana", V::numero(guardado)},
                                       {"ventana_app", V::texto("travia_cliente_ventanas")},
                                       {"ventana_titulo", V::texto("Editor")},
                                       {"mostrar_cursor", V::booleano(false)}});
    f->iniciar();
    ASSERT_TRUE(esperarCaptura([&] { return rgb(*f, 60, 40) == 0x0000ffu; })) << f->aviso().value_or("");
    const auto g = f->generacion();
    ASSERT_TRUE(esperarCaptura([&] { return numeroCaptura(f->ajustes(), "ventana") == id; }));
    EXPECT_EQ(f->generacion(), g) << "storing the window found must not restart";
    EXPECT_EQ(f->tamanoNativo(), (Tamano{120, 80}));
    f->detener();
  }
}

// A window that grows is re-fitted: the output follows its size, but never
// twice within 0.5 s; in between its frames are its content scaled into the
// old size.
TEST(FuenteCapturaPantalla, VentanaQueCreceSeReajustaComoMuchoCadaMedioSegundo) {
  auto e = montar();
  ASSERT_TRUE(e);
  const auto id = e->cliente.crear("v", 0, 0, 100, 80, 0x0000ff, "V");
  auto f = crear("captura_ventana", {{"ventana", V::numero(id)}, {"mostrar_cursor", V::booleano(false)}});
  f->iniciar();
  ASSERT_TRUE(esperarCaptura([&] { return f->tamanoNativo() == Tamano{100, 80}; }));
  // The first re-fit cannot happen before the window grows, so half a
  // second after the order is a lower bound for the second re-fit however
  // late this thread sees either of them.
  const auto antesDelPrimero = std::chrono::steady_clock::now();
  ASSERT_TRUE(e->cliente.orden("tamano v 200 160"));
  ASSERT_TRUE(esperarCaptura([&] { return f->tamanoNativo() == Tamano{200, 160}; }));
  ASSERT_TRUE(e->cliente.orden("tamano v 300 240"));
  // Until the next re-fit is allowed the output keeps 200×160, with the
  // content scaled down into it; the window then stays still, and the
  // re-fit must still come.
  ASSERT_TRUE(esperarCaptura([&] { return f->tamanoNativo() == Tamano{300, 240}; }));
  EXPECT_GE(std::chrono::steady_clock::now() - antesDelPrimero, 500ms) << "two re-fits within half a second";
  EXPECT_EQ(rgb(*f, 299, 239), 0x0000ffu);
  f->detener();
}

// The warnings the operator sees when set-up cannot find what was chosen.
TEST(FuenteCapturaPantalla, AvisosDeMontaje) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_NE(e->cliente.crear("v", 0, 0, 100, 100, 0x00ff00, "V"), 0u);
  struct Caso {
    const char* tipo;
    DiccionarioAjustes ajustes;
    std::string aviso;
  } casos[] = {
      {"captura_ventana", {}, T("Elige una ventana en Propiedades.")},
      {"captura_ventana",
       {{"ventana", V::numero(77)}, {"ventana_app", V::texto("nada")}},
       T("La ventana elegida ya no existe. Elige otra en Propiedades.")},
      {"captura_aplicacion", {}, T("Elige una aplicación en Propiedades.")},
      {"captura_aplicacion",
       {{"aplicacion", V::texto("editor")}},
       T("La aplicación «{0}» no está abierta. Ábrela y pulsa «Reiniciar captura».", "editor")},
  };
  for (auto& caso : casos) {
    SCOPED_TRACE(caso.aviso);
    auto f = crear(caso.tipo, caso.ajustes);
    f->iniciar();
    ASSERT_TRUE(esperarCaptura([&] { return f->aviso().has_value(); }));
    EXPECT_EQ(f->aviso(), caso.aviso);
    EXPECT_FALSE(f->tieneFlujo());
    f->detener();
  }
}

TEST(FuenteCapturaPantalla, SinServidorXElAvisoDelPermiso) {
  pruebas::EntornoPrueba sinDisplay({{"HOME", "/tmp"}});
  auto f = crear("captura_pantalla");
  f->iniciar();
  ASSERT_TRUE(f->aviso().has_value()) << "the permission is checked before anything starts";
  EXPECT_NE(f->aviso()->find("X11"), std::string::npos);
  f->detener();
}

// A destroyed window: the warning, then exactly one new start 2.0 s later,
// which fails with the set-up message; none when stopped in between.
TEST(FuenteCapturaPantalla, VentanaDestruidaUnReintentoTrasDosSegundos) {
  auto e = montar();
  ASSERT_TRUE(e);
  for (bool pararAntes : {false, true}) {
    SCOPED_TRACE(pararAntes);
    const auto id = e->cliente.crear("v", 0, 0, 100, 100, 0x00ff00, "V");
    auto f = crear("captura_ventana", {{"ventana", V::numero(id)}, {"mostrar_cursor", V::booleano(false)}});
    f->iniciar();
    ASSERT_TRUE(esperarCaptura([&] { return f->tieneFlujo() && f->fotogramas() > 0; }));
    const auto g = f->generacion();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(e->cliente.orden("destruir v"));
    ASSERT_TRUE(esperarCaptura([&] { return f->aviso().has_value(); }));
    EXPECT_FALSE(f->tieneFlujo());
    EXPECT_EQ(f->generacion(), g);
    if (pararAntes) {
      f->detener();
      std::this_thread::sleep_for(2500ms);
      EXPECT_EQ(f->generacion(), g + 1) << "only the stop; no retry after it";
      continue;
    }
    ASSERT_TRUE(esperarCaptura([&] { return f->generacion() == g + 1; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1900ms);
    ASSERT_TRUE(
        esperarCaptura([&] { return f->aviso() == T("La ventana elegida ya no existe. Elige otra en Propiedades."); }));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(f->generacion(), g + 1) << "a failed retry is not retried";
    f->detener();
  }
}

// Start, stop and start in quick succession leave one running stream, and
// nothing is published once the source has stopped.
TEST(FuenteCapturaPantalla, ArranquesYParadasSeguidosDejanUnFlujo) {
  auto e = montar();
  ASSERT_TRUE(e);
  auto f = crear("captura_pantalla", {{"mostrar_cursor", V::booleano(false)}});
  for (int i = 0; i < 10; ++i) {
    f->iniciar();
    f->detener();
  }
  f->iniciar();
  ASSERT_TRUE(esperarCaptura([&] { return f->tieneFlujo() && f->imagenActual().has_value(); }));
  f->detener();
  const auto n = f->fotogramas();
  ASSERT_TRUE(e->cliente.orden("fondo 808080"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(f->fotogramas(), n) << "a stopped source publishes nothing";
  EXPECT_FALSE(f->tieneFlujo());
}

// Windows sort by application name under collation ignoring case, then the
// exact name, then the title: a strict weak ordering even for names that
// differ only in case.
TEST(ListasCapturaPantalla, OrdenDeVentanas) {
  auto v = [](std::string app, std::string titulo, std::uint32_t id) {
    plataforma::VentanaCompartible w;
    w.nombreAplicacion = std::move(app);
    w.titulo = std::move(titulo);
    w.id = id;
    return w;
  };
  std::vector<plataforma::VentanaCompartible> ventanas{v("beta", "b", 1), v("Alfa", "x", 2),  v("alfa", "a", 3),
                                                       v("Alfa", "A", 4), v("Álamo", "z", 5), v("beta", "B", 6)};
  ListasCaptura::ordenarVentanas(ventanas);
  std::vector<std::uint32_t> ids;
  for (auto& w : ventanas) ids.push_back(w.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 4, 2, 3, 6, 1}));
}

TEST(ListasCapturaPantalla, ListasDesdeElServidorX) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_NE(e->cliente.crear("b", 0, 0, 100, 100, 0x00ff00, "Beta"), 0u);
  ASSERT_NE(e->cliente.crear("a", 0, 0, 100, 100, 0x00ff00, "Alfa"), 0u);
  ASSERT_NE(e->cliente.crear("vacia", 0, 0, 100, 100, 0x00ff00, "-"), 0u);
  ASSERT_NE(e->cliente.crear("mini", 0, 0, 1, 1, 0x00ff00, "Mini"), 0u);
  ASSERT_NE(e->cliente.crear("dock", 0, 0, 100, 20, 0x00ff00, "Dock", "dock"), 0u);
  ASSERT_NE(e->cliente.crear("nuestra", 0, 0, 100, 100, 0x00ff00, "Nuestra", "normal", getpid()), 0u);
  auto etiquetas = [](const ResultadoOpcionesCaptura& r) {
    std::vector<std::string> v;
    for (auto& o : r.opciones) v.push_back(o.etiqueta);
    return v;
  };
  auto r = ListasCaptura::producir(OrigenOpcionesCaptura::ventanas, {});
  EXPECT_EQ(r.aviso, std::nullopt);
  EXPECT_EQ(etiquetas(r), (std::vector<std::string>{"[ClientePrueba] Alfa", "[ClientePrueba] Beta"}));
  r = ListasCaptura::producir(OrigenOpcionesCaptura::ventanas, {.mostrarVacias = true});
  EXPECT_EQ(etiquetas(r),
            (std::vector<std::string>{"[ClientePrueba] ", "[ClientePrueba] Alfa", "[ClientePrueba] Beta"}));
  auto apps = ListasCaptura::producir(OrigenOpcionesCaptura::aplicaciones, {});
  ASSERT_EQ(apps.opciones.size(), 1u);
  EXPECT_EQ(apps.opciones[0].valor, V::texto("travia_cliente_ventanas"));
  auto pantallas = ListasCaptura::producir(OrigenOpcionesCaptura::pantallas, {});
  ASSERT_EQ(pantallas.opciones.size(), 1u);
  EXPECT_NE(pantallas.opciones[0].etiqueta.find("640x480"), std::string::npos);
  EXPECT_NE(pantallas.opciones[0].etiqueta.find(T("(principal)")), std::string::npos);
}

TEST(ListasCapturaPantalla, IdPantallaLeeNombreNumeroYCaeALaPrincipal) {
  plataforma::ContenidoCompartible c;
  c.pantallas = {{"HDMI-1", "HDMI-1", 0, 0, 10, 10, false}, {"", "", 10, 0, 10, 10, true}};
  EXPECT_EQ(ListasCaptura::uuidPantalla(c, 0), "HDMI-1");
  EXPECT_EQ(ListasCaptura::uuidPantalla(c, 1), "1") << "a display without a name is stored by number";
  const std::pair<const char*, std::uint32_t> casos[] = {{"", 1},   {"HDMI-1", 0}, {"1", 1},           {"+7", 7},
                                                         {"-1", 1}, {"DP-3", 1},   {"99999999999", 1}, {"1x", 1}};
  for (auto [texto, esperado] : casos) EXPECT_EQ(ListasCaptura::idPantalla(c, texto), esperado) << texto;
}

}  // namespace
}  // namespace travia
