#include "platform/queues/ColaSerie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/clock/Hilo.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
constexpr auto kPlazoSerie = 10s;  // generous bound; a healthy run takes milliseconds

TEST(ColaSerie, EjecutaEnOrdenEnSuHiloConNombre) {
  ColaSerie cola("quelmara.travia.rtmp.YouTube");
  std::vector<int> orden;
  std::atomic<bool> fueraDeCola{false};
  std::string nombre;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(cola.async([&, i] {
      if (!cola.estaEnCola()) fueraDeCola = true;
      orden.push_back(i);
    }));
  }
  ASSERT_TRUE(cola.sync([&] { nombre = nombreHiloActual(); }));
  ASSERT_EQ(orden.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(orden[i], i);
  EXPECT_FALSE(fueraDeCola);
  EXPECT_FALSE(cola.estaEnCola());
  EXPECT_EQ(nombre, "rtmp.YouTube");
}

TEST(ColaSerie, SyncDesdeOtroHiloYDesdeLaPropiaCola) {
  ColaSerie cola("quelmara.prueba.sync");
  ColaSerie otra("quelmara.prueba.otra");
  auto resultado = std::async(std::launch::async, [&] {
    int valor = 0;
    // From another queue: returns only after the task ran.
    otra.sync([&] { cola.sync([&] { valor = 1; }); });
    // From its own thread: runs inline instead of deadlocking.
    bool enLinea = false;
    cola.sync([&] {
      cola.sync([&] { enLinea = cola.estaEnCola(); });
      valor += enLinea ? 10 : 0;
    });
    return valor;
  });
  ASSERT_EQ(resultado.wait_for(kPlazoSerie), std::future_status::ready) << "sync deadlocked";
  EXPECT_EQ(resultado.get(), 11);
}

TEST(ColaSerie, LosTemporizadoresCorrenEnSuColaYPorPlazo) {
  ColaSerie cola("quelmara.prueba.temporizador");
  std::vector<char> orden;
  std::atomic<bool> fueraDeCola{false};
  std::promise<void> listo;
  auto anotar = [&](char c) {
    if (!cola.estaEnCola()) fueraDeCola = true;
    orden.push_back(c);
  };
  // Posted so that every deadline holds its place however long the posting thread is held up between
  // calls; the last one posted is due first, so the order is the deadlines', not the posts'.
  cola.despuesDe(0.01, [&] { anotar('b'); });
  cola.despuesDe(0.03, [&] {
    anotar('c');
    listo.set_value();
  });
  cola.despuesDe(-5.0, [&] { anotar('a'); });  // a past delay runs as soon as possible
  ASSERT_EQ(listo.get_future().wait_for(kPlazoSerie), std::future_status::ready);
  cola.sync([] {});
  EXPECT_EQ(orden, (std::vector<char>{'a', 'b', 'c'}));
  EXPECT_FALSE(fueraDeCola);
}

TEST(ColaSerie, TemporizadorRepetidoSeCancela) {
  ColaSerie cola("quelmara.prueba.repetido");
  const double periodo = 0.002;

  // Cancelled from another thread after three ticks.
  std::atomic<int> tics{0};
  std::promise<void> tresTics;
  std::atomic<bool> fueraDeCola{false};
  TemporizadorRepetido temporizador = cola.repetirCada(periodo, [&] {
    if (!cola.estaEnCola()) fueraDeCola = true;
    if (++tics == 3) tresTics.set_value();
  });
  EXPECT_TRUE(temporizador.activo());
  ASSERT_EQ(tresTics.get_future().wait_for(kPlazoSerie), std::future_status::ready);
  temporizador.cancelar();
  EXPECT_FALSE(temporizador.activo());
  cola.sync([] {});  // a tick already running has finished now
  const int alCancelar = tics.load();

  // Cancelled by its own task, and a handle dropped while running.
  int propios = 0;
  TemporizadorRepetido propio;
  TemporizadorRepetido soltado = cola.repetirCada(periodo, [] {});
  soltado = TemporizadorRepetido();  // overwriting cancels
  cola.sync([&] {
    propio = cola.repetirCada(periodo, [&] {
      if (++propios == 3) propio.cancelar();
    });
  });

  // Ten periods later by the queue's own timer order: a live timer would have
  // ticked many times by then.
  std::promise<void> marca;
  cola.despuesDe(periodo * 10, [&] { marca.set_value(); });
  ASSERT_EQ(marca.get_future().wait_for(kPlazoSerie), std::future_status::ready);
  cola.sync([] {});
  EXPECT_EQ(tics.load(), alCancelar);
  EXPECT_EQ(propios, 3);
  EXPECT_FALSE(fueraDeCola);
}

TEST(ColaSerie, AlDetenerCorreLoAceptadoYCancelaLosTemporizadores) {
  auto cola = std::make_unique<ColaSerie>("quelmara.prueba.detener");
  std::promise<void> bloqueado, soltar;
  auto soltarFuturo = soltar.get_future().share();
  std::vector<std::string> hechos;
  cola->async([&] {
    bloqueado.set_value();
    soltarFuturo.wait();
    hechos.push_back("primera");
  });
  bloqueado.get_future().wait();
  cola->async([&] {
    hechos.push_back("segunda");
    // Work posted from the queue itself after the stop is refused too.
    if (cola->async([&] { hechos.push_back("tardía"); })) hechos.push_back("aceptó tarde");
  });
  cola->despuesDe(0.0, [&] { hechos.push_back("temporizador"); });
  TemporizadorRepetido repetido = cola->repetirCada(0.001, [&] { hechos.push_back("repetido"); });

  auto detenida = std::async(std::launch::async, [&] { return cola->detener(); });
  // Once the stop has begun, new work is refused.
  while (cola->async([] {})) std::this_thread::yield();
  soltar.set_value();
  ASSERT_EQ(detenida.wait_for(kPlazoSerie), std::future_status::ready) << "the stop did not end";
  EXPECT_TRUE(detenida.get());
  EXPECT_EQ(hechos, (std::vector<std::string>{"primera", "segunda"}));
  EXPECT_FALSE(cola->sync([&] { hechos.push_back("sync"); }));
  EXPECT_FALSE(cola->despuesDe(0.0, [] {}));
  EXPECT_FALSE(cola->repetirCada(0.001, [] {}).activo());
  EXPECT_FALSE(repetido.activo());
  EXPECT_EQ(hechos.size(), 2u);
}

TEST(ColaSerie, DetenerEstaAcotadoAunqueUnaTareaSeCuelgue) {
  std::promise<void> soltar;
  auto soltarFuturo = soltar.get_future().share();
  std::promise<void> empezo, terminoTarde;
  {
    ColaSerie cola("quelmara.prueba.colgada");
    cola.async([&] {
      empezo.set_value();
      soltarFuturo.wait();
    });
    cola.async([&] { terminoTarde.set_value(); });
    empezo.get_future().wait();
    auto detenida = std::async(std::launch::async, [&] { return cola.detener(50ms); });
    ASSERT_EQ(detenida.wait_for(kPlazoSerie), std::future_status::ready) << "the stop waited past its limit";
    EXPECT_FALSE(detenida.get());
  }
  // The queue object is gone; its thread still owns its loop and finishes the
  // work it had accepted once the hung task returns.
  soltar.set_value();
  EXPECT_EQ(terminoTarde.get_future().wait_for(kPlazoSerie), std::future_status::ready);
}

TEST(ColaSerie, DestruirseDesdeSuPropiaTareaNoSeEsperaASiMisma) {
  auto cola = std::make_unique<ColaSerie>("quelmara.prueba.propia");
  std::promise<void> soltar, despues;
  std::promise<bool> resultado;
  cola->async([futuro = soltar.get_future()]() mutable { futuro.wait(); });
  cola->async([&] { resultado.set_value(cola->detener()); });
  cola->async([&] { cola.reset(); });  // destructor on the queue's own thread
  cola->async([&] { despues.set_value(); });
  soltar.set_value();
  auto futuro = resultado.get_future();
  ASSERT_EQ(futuro.wait_for(kPlazoSerie), std::future_status::ready);
  EXPECT_TRUE(futuro.get());
  // Accepted before the stop, so it still runs after its queue object is gone.
  EXPECT_EQ(despues.get_future().wait_for(kPlazoSerie), std::future_status::ready);
}

TEST(ColaSerie, UnaExcepcionNoDetieneLaCola) {
  ColaSerie cola("quelmara.prueba.excepcion");
  cola.async([] { throw std::runtime_error("fallo de prueba"); });
  bool siguio = false;
  EXPECT_TRUE(cola.sync([&] { siguio = true; }));
  EXPECT_TRUE(siguio);
}

}  // namespace
}  // namespace travia::plataforma
