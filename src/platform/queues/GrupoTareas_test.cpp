/*
 * Runs the group against real serial queues, first with three workers held back by a shared
 * future, then with an empty group and one salir() too many. Notices land on a separate queue, and
 * an empty sync() on it flushes what was posted before the test reads plain variables.
 */
#include "platform/queues/GrupoTareas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "platform/queues/ColaSerie.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
constexpr auto kPlazoGrupo = 10s;

TEST(GrupoTareas, EsperaYAvisaCuandoTerminaLaUltima) {
  ColaSerie aviso("quelmara.prueba.aviso");
  std::vector<std::unique_ptr<ColaSerie>> trabajadores;
  auto grupo = std::make_shared<GrupoTareas>();
  std::atomic<int> hechas{0};
  std::promise<std::pair<int, bool>> avisado;
  int avisos = 0;

  std::promise<void> soltar;
  auto soltarFuturo = soltar.get_future().share();
  for (int i = 0; i < 3; ++i) {
    trabajadores.push_back(std::make_unique<ColaSerie>("quelmara.prueba.trabajo"));
    grupo->entrar();
    trabajadores.back()->async([grupo, &hechas, soltarFuturo] {
      // Holds all three workers until the test lets go, so the count is surely 3 when the notice
      // is registered and the short wait runs out.
      soltarFuturo.wait();
      ++hechas;
      grupo->salir();
    });
  }
  grupo->notificar(aviso, [&] {
    ++avisos;
    avisado.set_value({hechas.load(), aviso.estaEnCola()});
  });
  // Nothing finished yet: the bounded wait gives up.
  EXPECT_FALSE(grupo->esperar(5ms));
  EXPECT_EQ(grupo->pendientes(), 3u);

  soltar.set_value();
  EXPECT_TRUE(grupo->esperar(kPlazoGrupo));
  auto futuro = avisado.get_future();
  ASSERT_EQ(futuro.wait_for(kPlazoGrupo), std::future_status::ready);
  EXPECT_EQ(futuro.get(), std::make_pair(3, true)) << "the notice ran early or off its queue";
  // Waits for the notice's task to finish, so `avisos` can be read without a lock and a second run
  // already queued would be counted.
  aviso.sync([] {});
  EXPECT_EQ(avisos, 1);
}

TEST(GrupoTareas, VacioAvisaEnseguidaYUnSalirDeMasNoRompeLaCuenta) {
  ColaSerie aviso("quelmara.prueba.aviso");
  GrupoTareas grupo;
  std::promise<void> inmediato;
  grupo.notificar(aviso, [&] { inmediato.set_value(); });
  EXPECT_EQ(inmediato.get_future().wait_for(kPlazoGrupo), std::future_status::ready);

  grupo.salir();  // unbalanced: ignored rather than wrapping the count
  EXPECT_EQ(grupo.pendientes(), 0u);
  grupo.entrar();
  bool avisado = false;
  grupo.notificar(aviso, [&] { avisado = true; });
  // Had the notice been sent early, it would be queued ahead of this empty task and would have run
  // by now.
  aviso.sync([] {});
  EXPECT_FALSE(avisado) << "one entry is still pending";
  grupo.salir();
  // A zero limit is enough because the predicate is tested before any waiting, and salir() has
  // already brought the count from 1 to 0.
  EXPECT_TRUE(grupo.esperar(0ms));
  aviso.sync([] {});
  EXPECT_TRUE(avisado);
}

}  // namespace
}  // namespace travia::plataforma
