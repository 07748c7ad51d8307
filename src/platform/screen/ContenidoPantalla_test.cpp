/*
 * Checks the listing of screens, windows and applications, the access check and the time limit on
 * a request. Tests that need a screen start an X server of their own, and a helper client creates
 * windows with known titles, types and owners for the listing to be compared with. The listing
 * takes no display argument, so it finds the server through the environment. The time-limit test
 * supplies its own requests and needs no server.
 */
#include "platform/screen/ContenidoPantalla.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testing/EntornoPrueba.h"
#include "testing/screen/ServidorXPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::ClienteVentanasPrueba;
using pruebas::ServidorXPrueba;

// The pointer leads into c.ventanas, so it holds only while that content lives unchanged. Null
// means the window was not listed, which is how the tests check that one was left out.
const VentanaCompartible* buscar(const ContenidoCompartible& c, std::uint32_t id) {
  auto it = std::find_if(c.ventanas.begin(), c.ventanas.end(), [&](const auto& v) { return v.id == id; });
  return it == c.ventanas.end() ? nullptr : &*it;
}

// Which windows are listed, with which owner and layer; docks and
// override-redirect windows never, hidden ones only when asked for.
TEST(ContenidoPantalla, ListaVentanasConDuenoCapaYEstado) {
  auto x = ServidorXPrueba::iniciar();
  ASSERT_TRUE(x) << x.error();
  auto cliente = ClienteVentanasPrueba::iniciar(x->display());
  ASSERT_TRUE(cliente) << cliente.error();
  const auto editor = cliente->crear("editor", 40, 30, 300, 200, 0xff0000, "Editor ñ", "normal");
  const auto punto = cliente->crear("punto", 5, 5, 1, 1, 0x00ff00, "Punto", "sin");
  const auto dock = cliente->crear("dock", 0, 0, 1280, 30, 0x0000ff, "Barra", "dock");
  const auto menu = cliente->crear("menu", 0, 0, 50, 50, 0x0000ff, "Menu", "override");
  const auto oculta = cliente->crear("oculta", 0, 0, 50, 50, 0x0000ff, "Oculta", "oculta");
  const auto herramientas = cliente->crear("herr", 0, 0, 50, 50, 0x0000ff, "Herramientas", "toolbar");
  // Stands for a window with neither title nor _NET_WM_PID: the checks below expect no title at
  // all, yet still the client's pid.
  const auto sinPid = cliente->crear("sinpid", 0, 0, 50, 50, 0x0000ff, "-", "sin", -1);
  const auto nuestra = cliente->crear("nuestra", 0, 0, 50, 50, 0x0000ff, "Nuestra", "normal", getpid());
  ASSERT_NE(editor * punto * dock * menu * oculta * herramientas * sinPid * nuestra, 0u);

  auto c = leerContenidoCompartible(true);
  ASSERT_TRUE(c);
  EXPECT_EQ(buscar(*c, dock), nullptr);
  EXPECT_EQ(buscar(*c, menu), nullptr);
  EXPECT_EQ(buscar(*c, oculta), nullptr) << "only on-screen windows were asked for";
  const auto* v = buscar(*c, editor);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->titulo, "Editor ñ");
  EXPECT_EQ(std::tie(v->x, v->y, v->ancho, v->alto), std::make_tuple(40, 30, 300, 200));
  EXPECT_EQ(v->pid, cliente->pid());
  EXPECT_EQ(v->aplicacion, "travia_cliente_ventanas");
  EXPECT_EQ(v->nombreAplicacion, "ClientePrueba");
  EXPECT_EQ(v->capa, 0);
  EXPECT_TRUE(v->enPantalla);
  ASSERT_NE(buscar(*c, herramientas), nullptr);
  // A toolbar is neither normal, dialog nor utility, so it falls into layer 1 but stays listed.
  EXPECT_EQ(buscar(*c, herramientas)->capa, 1);
  ASSERT_NE(buscar(*c, punto), nullptr);
  EXPECT_EQ(buscar(*c, punto)->capa, 0) << "no type property means a normal window";
  ASSERT_NE(buscar(*c, sinPid), nullptr);
  EXPECT_EQ(buscar(*c, sinPid)->titulo, std::nullopt);
  EXPECT_EQ(buscar(*c, sinPid)->pid, cliente->pid()) << "X-Resource gives the owner of a window without _NET_WM_PID";

  // One application: the client; our own process is never offered.
  ASSERT_EQ(c->aplicaciones.size(), 1u);
  EXPECT_EQ(c->aplicaciones[0].id, "travia_cliente_ventanas");
  EXPECT_EQ(c->aplicaciones[0].nombre, "ClientePrueba");

  // Only the flag differs from the first listing, so the hidden window must now appear, marked as
  // not on screen.
  auto todas = leerContenidoCompartible(false);
  ASSERT_TRUE(todas);
  ASSERT_NE(buscar(*todas, oculta), nullptr);
  EXPECT_FALSE(buscar(*todas, oculta)->enPantalla);
}

TEST(ContenidoPantalla, LaPantallaDeXvfbEsLaPrincipalConSuTamano) {
  auto x = ServidorXPrueba::iniciar(1024, 768);
  ASSERT_TRUE(x) << x.error();
  auto c = leerContenidoCompartible(true);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->pantallas.size(), 1u);
  EXPECT_TRUE(c->pantallas[0].principal);
  EXPECT_EQ(std::tie(c->pantallas[0].ancho, c->pantallas[0].alto), std::make_tuple(1024, 768));
  // Fails only when a named output has an empty label, since the label falls back to the name. A
  // screen with neither passes.
  EXPECT_FALSE(c->pantallas[0].etiqueta.empty() && !c->pantallas[0].nombre.empty());
}

TEST(ContenidoPantalla, SinServidorXSeNiegaElAcceso) {
  pruebas::EntornoPrueba sinDisplay({{"HOME", "/tmp"}});
  EXPECT_EQ(comprobarAccesoPantalla(false).error(), ErrorPantalla::sinServidorX);
  EXPECT_EQ(leerContenidoCompartible(true).error(), ErrorPantalla::sinServidorX);
  // A display that is named but has no server behind it must give the same error as no DISPLAY at
  // all.
  pruebas::EntornoPrueba inexistente({{"DISPLAY", ":9999"}});
  EXPECT_EQ(comprobarAccesoPantalla(true).error(), ErrorPantalla::sinServidorX);
}

TEST(ContenidoPantalla, ConXvfbSeConcedeElAccesoTambienAVentanas) {
  auto x = ServidorXPrueba::iniciar();
  ASSERT_TRUE(x) << x.error();
  auto acceso = comprobarAccesoPantalla(false);
  // The streamed text is evaluated only when the check fails, so error() is not called on a
  // granted access.
  EXPECT_TRUE(acceso) << descripcionErrorPantalla(acceso.error());
  EXPECT_TRUE(comprobarAccesoPantalla(true));
}

// A request that answers after the limit: the call has already returned the
// time-out, and the late answer lands nowhere.
TEST(ContenidoPantalla, PeticionTardiaSeDescartaTrasElLimite) {
  struct Cerrojo {
    std::mutex m;
    std::condition_variable cv;
    bool abierto = false;
    bool respondio = false;
  };
  // Shared with the request by value, because the worker may still be using it after the call has
  // timed out.
  auto cerrojo = std::make_shared<Cerrojo>();
  auto lenta = [cerrojo](bool) -> std::expected<ContenidoCompartible, ErrorPantalla> {
    std::unique_lock l(cerrojo->m);
    cerrojo->cv.wait(l, [&] { return cerrojo->abierto; });
    cerrojo->respondio = true;
    cerrojo->cv.notify_all();
    ContenidoCompartible c;
    c.pantallas.push_back({});
    return c;
  };
  const auto t0 = std::chrono::steady_clock::now();
  // The gate opens only after this call returns, so a call that waited for its worker would hang
  // here. The lower bound below is 190 ms, not 200, to leave some slack for timing.
  auto r = pedirContenidoCompartible(true, 0.2, lenta);
  const auto espera = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorPantalla::tiempoAgotado);
  EXPECT_GE(espera, std::chrono::milliseconds(190));
  EXPECT_LT(espera, std::chrono::seconds(3)) << "the call must not wait for the request";
  {
    std::unique_lock l(cerrojo->m);
    cerrojo->abierto = true;
    cerrojo->cv.notify_all();
    // Waiting releases the mutex, which lets the request pass the gate and report that it ran
    // after the time-out.
    ASSERT_TRUE(cerrojo->cv.wait_for(l, std::chrono::seconds(10), [&] { return cerrojo->respondio; }));
  }
  auto rapida =
      pedirContenidoCompartible(false, 5.0, [](bool solo) -> std::expected<ContenidoCompartible, ErrorPantalla> {
        // The request succeeds only when it receives false, so a lost or inverted flag shows up as
        // an error.
        if (solo) return std::unexpected(ErrorPantalla::sinServidorX);
        return ContenidoCompartible{};
      });
  EXPECT_TRUE(rapida) << "the flag reaches the request";
  // An error from the request itself must come back unchanged, not as a time-out.
  EXPECT_EQ(pedirContenidoCompartible(true, 5.0,
                                      [](bool) -> std::expected<ContenidoCompartible, ErrorPantalla> {
                                        return std::unexpected(ErrorPantalla::conexionPerdida);
                                      })
                .error(),
            ErrorPantalla::conexionPerdida);
}

}  // namespace
}  // namespace travia::plataforma
