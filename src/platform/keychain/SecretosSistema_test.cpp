/*
 * Exercises storing, reading and deleting against a real keyring, and cross-checks the results
 * with the secret-tool command run through LlaveroDePrueba. leerSecreto returns a single value
 * even if duplicates exist, so itemsDe counts the items separately. The tests share one service
 * but use different accounts, which keeps their items apart. Each deletes its items as its last
 * step, which an earlier failing ASSERT skips.
 */
#include "platform/keychain/SecretosSistema.h"

#include <gtest/gtest.h>

#include "testing/LlaveroDePrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
using pruebas::LlaveroDePrueba;

constexpr const char* kServicio = "org.quelmara.travia.pruebas";

// Items of one account as the keyring lists them; catches duplicates a store that adds instead of
// replacing would leave behind.
int itemsDe(const std::string& cuenta) {
  auto r = LlaveroDePrueba::compartido().ejecutar(
      {"secret-tool", "search", "--all", "--unlock", "service", kServicio, "account", cuenta});
  int n = 0;
  // The newline in the pattern ties the match to the start of a line. Output that opens with
  // "secret = " has no newline before it, so the check below adds that one: two items listed that
  // way give 1 here plus 1 there.
  for (std::size_t p = 0; (p = r.salida.find("\nsecret = ", p)) != std::string::npos; ++p) ++n;
  if (r.salida.starts_with("secret = ")) ++n;
  return n;
}

TEST(SecretosSistema, GuardaReemplazaLeeYBorraContraGnomeKeyring) {
  TRAVIA_REQUIERE_LLAVERO();
  const std::string cuenta = "5F0C3C2A-0000-4000-8000-000000000001";
  // Would also clear an item left under this fixed account by a run that stopped early, so the
  // read below starts from nothing.
  ASSERT_TRUE(borrarSecreto(kServicio, cuenta).has_value()) << "deleting nothing is not a failure";
  EXPECT_EQ(leerSecreto(kServicio, cuenta).value(), std::nullopt);

  // Multi-byte characters and a control byte show that the value comes back byte for byte.
  const std::string primera = "live_ñandú_🔑_\x01 x";
  ASSERT_TRUE(guardarSecreto(kServicio, cuenta, primera, "prueba").has_value());
  EXPECT_EQ(leerSecreto(kServicio, cuenta).value(), primera);

  ASSERT_TRUE(guardarSecreto(kServicio, cuenta, "segunda", "prueba").has_value());
  EXPECT_EQ(leerSecreto(kServicio, cuenta).value(), "segunda");
  EXPECT_EQ(itemsDe(cuenta), 1) << "a second store must replace, not add";

  ASSERT_TRUE(borrarSecreto(kServicio, cuenta).has_value());
  EXPECT_EQ(leerSecreto(kServicio, cuenta).value(), std::nullopt);
  EXPECT_EQ(itemsDe(cuenta), 0);
}

// The item is the plain {service, account} pair the desktop's own tools use, in both directions.
TEST(SecretosSistema, SecretToolVeLosMismosItems) {
  TRAVIA_REQUIERE_LLAVERO();
  auto& llavero = LlaveroDePrueba::compartido();
  const std::string nuestra = "5F0C3C2A-0000-4000-8000-000000000002";
  ASSERT_TRUE(guardarSecreto(kServicio, nuestra, "desde-travia", "prueba").has_value());
  auto r = llavero.ejecutar({"secret-tool", "lookup", "service", kServicio, "account", nuestra});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.salida, "desde-travia");

  const std::string ajena = "5F0C3C2A-0000-4000-8000-000000000004";
  r = llavero.ejecutar({"secret-tool", "store", "--label=x", "service", kServicio, "account", ajena},
                       "desde-secret-tool");
  ASSERT_EQ(r.codigo, 0);
  EXPECT_EQ(leerSecreto(kServicio, ajena).value(), "desde-secret-tool");
  ASSERT_TRUE(guardarSecreto(kServicio, ajena, "otra-vez", "prueba").has_value());
  EXPECT_EQ(itemsDe(ajena), 1) << "our store must replace an item secret-tool wrote";
  EXPECT_EQ(leerSecreto(kServicio, ajena).value(), "otra-vez");
  // The account still holds the item guardarSecreto wrote above, so this tries replacement in the
  // opposite direction.
  r = llavero.ejecutar({"secret-tool", "store", "--label=x", "service", kServicio, "account", nuestra}, "pisada");
  ASSERT_EQ(r.codigo, 0);
  EXPECT_EQ(itemsDe(nuestra), 1) << "secret-tool's store must replace ours";
  EXPECT_EQ(leerSecreto(kServicio, nuestra).value(), "pisada");
  ASSERT_TRUE(borrarSecreto(kServicio, ajena).has_value());
  EXPECT_EQ(itemsDe(ajena), 0) << "deleting must reach items other tools wrote";
  ASSERT_TRUE(borrarSecreto(kServicio, nuestra).has_value());
}

// A deadline that expires mid-call must end the call with tiempoAgotado and leave the next call working.
TEST(SecretosSistema, PlazoVencidoCortaLaLlamadaSinRomperLaSiguiente) {
  TRAVIA_REQUIERE_LLAVERO();
  const std::string cuenta = "5F0C3C2A-0000-4000-8000-000000000003";
  ASSERT_TRUE(guardarSecreto(kServicio, cuenta, "vieja", "prueba").has_value());
  int vencidas = 0;
  // Operacion raises a wait of 0 to 1 ms, so a store may still finish in time. Either outcome is
  // accepted on each pass, and the repetition makes at least one expiry likely.
  for (int i = 0; i < 20; ++i) {
    auto r = guardarSecreto(kServicio, cuenta, "nueva", "prueba", 0ms);
    if (!r) {
      EXPECT_EQ(r.error(), ErrorSecretos::tiempoAgotado);
      ++vencidas;
    }
  }
  EXPECT_GT(vencidas, 0) << "a zero deadline never cut a call short";
  auto leido = leerSecreto(kServicio, cuenta);
  ASSERT_TRUE(leido.has_value());
  // Both values are valid because a store may complete, or reach the service before its
  // cancellation does.
  EXPECT_TRUE(*leido == "vieja" || *leido == "nueva") << "a cut store must not lose the old secret";
  EXPECT_EQ(itemsDe(cuenta), 1);
  ASSERT_TRUE(borrarSecreto(kServicio, cuenta).has_value());
}

}  // namespace
}  // namespace travia::plataforma
