/*
 * Checks the order of delivery, disconnection through the handle, changes made by slots during an
 * emission, and the lifetimes of signal and handle. Slots append to a local list or raise a
 * counter, and the tests compare that record after each emission.
 */
#include "foundation/Senal.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(Senal, OrdenYDesconexionPorDestruccion) {
  Senal<int, std::string> senal;
  std::vector<std::string> oidos;
  auto a = senal.conectar([&](int n, const std::string& s) { oidos.push_back("a" + std::to_string(n) + s); });
  {
    auto b = senal.conectar([&](int n, const std::string&) { oidos.push_back("b" + std::to_string(n)); });
    senal.emitir(1, "x");
  }
  senal.emitir(2, "y");
  EXPECT_EQ(oidos, (std::vector<std::string>{"a1x", "b1", "a2y"}));
  EXPECT_EQ(senal.observadores(), 1u);

  // The move zeroes the id left in a, so only movida can disconnect the slot from here on.
  Conexion movida = std::move(a);
  EXPECT_FALSE(a.conectada());
  EXPECT_TRUE(movida.conectada());
  movida.desconectar();
  senal.emitir(3, "z");
  EXPECT_EQ(oidos.size(), 3u);
}

TEST(Senal, DesconectarDuranteLaEmision) {
  Senal<> senal;
  std::vector<char> oidos;
  // Optionals let a slot destroy its own or another handle with reset() in the middle of an
  // emission.
  std::optional<Conexion> a, b, c, d;
  // a disconnects itself, b disconnects c (not yet called), d connects on the fly.
  a = senal.conectar([&] {
    oidos.push_back('a');
    a.reset();
  });
  b = senal.conectar([&] {
    oidos.push_back('b');
    c.reset();
    // The guard keeps the second emission from connecting another d; the first d is not in the
    // first snapshot, so it is heard only in the second.
    if (!d) d = senal.conectar([&] { oidos.push_back('d'); });
  });
  c = senal.conectar([&] { oidos.push_back('c'); });
  senal.emitir();
  EXPECT_EQ(oidos, (std::vector<char>{'a', 'b'}));
  senal.emitir();
  EXPECT_EQ(oidos, (std::vector<char>{'a', 'b', 'b', 'd'}));
}

TEST(Senal, LaConexionSobreviveALaSenal) {
  Conexion conexion;
  {
    Senal<int> senal;
    conexion = senal.conectar([](int) {});
    EXPECT_TRUE(conexion.conectada());
  }
  EXPECT_FALSE(conexion.conectada());
  conexion.desconectar();  // must not touch the destroyed signal

  // A slot that destroys the signal it is called from.
  auto senal = std::make_unique<Senal<>>();
  int llamadas = 0;
  // The snapshot keeps both entries alive after the reset, so this slot can finish and c2's slot
  // still runs: two calls.
  auto c1 = senal->conectar([&] { senal.reset(); ++llamadas; });
  auto c2 = senal->conectar([&] { ++llamadas; });
  senal->emitir();
  EXPECT_EQ(llamadas, 2);
}

}  // namespace
}  // namespace travia
