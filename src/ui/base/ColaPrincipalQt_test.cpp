#include "ui/base/ColaPrincipalQt.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/ui/EntornoUI.h"

namespace travia {
namespace {

using plataforma::ColaPrincipal;

// The main queue on Qt's loop: posts from any thread run on the GUI thread in posting order, a delayed task
// runs after its wait and not before, a repeating timer ticks, and a stopped queue refuses work.
TEST(ColaPrincipalQt, EjecutaEnElHiloDeQtEnOrdenYConEspera) {
  pruebas::aplicacionQt();
  auto cola = std::make_shared<ColaPrincipalQt>();
  auto anterior = ColaPrincipal::instalar(cola);
  EXPECT_TRUE(ColaPrincipal::estaEnCola());

  std::vector<int> orden;
  std::atomic<bool> enHiloQt{true};
  std::thread otro([&] {
    EXPECT_FALSE(ColaPrincipal::estaEnCola());
    for (int i = 0; i < 100; ++i) {
      ColaPrincipal::async([&, i] {
        if (!ColaPrincipal::estaEnCola()) enHiloQt = false;
        orden.push_back(i);
      });
    }
  });
  otro.join();
  bool tarde = false;
  ColaPrincipal::despuesDe(0.05, [&] { tarde = true; });
  int tics = 0;
  auto temporizador = ColaPrincipal::repetirCada(0.01, [&] { ++tics; });
  pruebas::EntornoUI::procesar();
  EXPECT_FALSE(tarde);
  ASSERT_TRUE(pruebas::EntornoUI::esperar([&] { return tarde && tics >= 3; }));
  ASSERT_EQ(orden.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(orden[std::size_t(i)], i);
  EXPECT_TRUE(enHiloQt);
  // A sync from another thread waits for the loop.
  int valor = 0;
  std::thread esperador([&] { EXPECT_TRUE(ColaPrincipal::sync([&] { valor = 7; })); });
  ASSERT_TRUE(pruebas::EntornoUI::esperar([&] { return valor == 7; }));
  esperador.join();

  temporizador.cancelar();
  cola->detener();
  EXPECT_FALSE(ColaPrincipal::async([] {}));
  ColaPrincipal::instalar(anterior);
}

}  // namespace
}  // namespace travia
