/*
 * Runs Llavero against a keyring and checks what it stored both through its own reads and through
 * secret-tool. The cases cover separate accounts, unreadable bytes, a store that runs out of time,
 * and a destination's key on its way past the saved profile. The first three tests use fixed
 * accounts of their own and delete them at the end, so a key left behind would disturb the next
 * run.
 */
#include "streaming/keys/Llavero.h"

#include <gtest/gtest.h>

#include "foundation/documents/Perfil.h"
#include "testing/EntornoPrueba.h"
#include "testing/LlaveroDePrueba.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using pruebas::LlaveroDePrueba;

TEST(Llavero, ClavesPorCuentaContraGnomeKeyring) {
  TRAVIA_REQUIERE_LLAVERO();
  Llavero llavero;
  const std::string a = "0E5C1A7B-3D2F-4C8E-9A61-7B2D4E6F8A01";
  const std::string b = "0E5C1A7B-3D2F-4C8E-9A61-7B2D4E6F8A02";
  EXPECT_EQ(llavero.leer(a), "") << "an account that never had a key reads empty";

  // Holds characters of two, three and four bytes, so each multi-byte branch of the UTF-8 check
  // has to accept valid text.
  const std::string noAscii = "live_ÿ€_𝄞_clave/áé";
  ASSERT_TRUE(llavero.guardar(noAscii, a).has_value());
  ASSERT_TRUE(llavero.guardar("clave-b", b).has_value());
  EXPECT_EQ(llavero.leer(a), noAscii);
  EXPECT_EQ(llavero.leer(b), "clave-b") << "accounts must not see each other's key";

  ASSERT_TRUE(llavero.guardar("reemplazo", a).has_value());
  EXPECT_EQ(llavero.leer(a), "reemplazo");

  auto r = LlaveroDePrueba::compartido().ejecutar(
      {"secret-tool", "lookup", "service", "org.quelmara.travia.claves", "account", a});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.salida, "reemplazo") << "the desktop's own tool must find the same item";

  ASSERT_TRUE(llavero.guardar("", a).has_value()) << "the empty key deletes";
  EXPECT_EQ(llavero.leer(a), "");
  // An empty read could also mean a failing keyring, so the deletion is confirmed by the tool's
  // exit code.
  r = LlaveroDePrueba::compartido().ejecutar(
      {"secret-tool", "lookup", "service", "org.quelmara.travia.claves", "account", a});
  EXPECT_NE(r.codigo, 0) << "no item may be left behind";
  EXPECT_EQ(llavero.leer(b), "clave-b") << "deleting one account must leave the other";
  ASSERT_TRUE(llavero.borrar(b).has_value());
  EXPECT_EQ(llavero.leer(b), "");
}

// Bytes someone else stored that are no UTF-8 must read as no key, not as garbage sent to a server.
TEST(Llavero, BytesQueNoSonUtf8SeLeenVacios) {
  TRAVIA_REQUIERE_LLAVERO();
  const std::string cuenta = "0E5C1A7B-3D2F-4C8E-9A61-7B2D4E6F8A03";
  // In order: a lead byte without its continuation byte, an encoded surrogate after valid text,
  // and an overlong form of U+20AC.
  for (std::string malos : {std::string("\xC3\x28"), std::string("ab\xED\xA0\x80"), std::string("\xF0\x82\x82\xAC")}) {
    ASSERT_TRUE(plataforma::guardarSecreto(Llavero::kServicio, cuenta, malos, "x").has_value());
    EXPECT_EQ(Llavero().leer(cuenta), "");
  }
  ASSERT_TRUE(Llavero().borrar(cuenta).has_value());
}

// A store that cannot finish is reported to the caller and never leaves the account without its key.
TEST(Llavero, GuardadoFallidoSeInformaYConservaLaClave) {
  TRAVIA_REQUIERE_LLAVERO();
  const std::string cuenta = "0E5C1A7B-3D2F-4C8E-9A61-7B2D4E6F8A04";
  ASSERT_TRUE(Llavero().guardar("vieja", cuenta).has_value());
  bool informado = false;
  // A wait of zero may still let a store finish, so the attempt is repeated up to 20 times until
  // one reports the timeout.
  for (int i = 0; i < 20 && !informado; ++i) {
    auto r = Llavero(0ms).guardar("nueva", cuenta);
    if (!r) {
      informado = true;
      EXPECT_EQ(r.error(), plataforma::ErrorSecretos::tiempoAgotado);
    }
    // Reads with the normal wait, so that the check itself does not time out. Both values are
    // acceptable, since an attempt may have stored the new key.
    const auto leida = Llavero().leer(cuenta);
    EXPECT_TRUE(leida == "vieja" || leida == "nueva") << "the key was lost";
  }
  EXPECT_TRUE(informado);
  ASSERT_TRUE(Llavero().borrar(cuenta).has_value());
}

// The whole road a key typed in the settings takes: into the keyring under the destination's id, found
// again through a fresh copy of the record, and never into the saved profile.
TEST(Llavero, ClaveDeUnDestinoGuardadoQuedaFueraDelPerfil) {
  TRAVIA_REQUIERE_LLAVERO();
  pruebas::CarpetaTemporal tmp{"travia-documentos"};
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", tmp.ruta().string()}};
  // Destinations are given no store when they set or read a key; they use the one installed here.
  // The last line withdraws it so that it does not carry over into other tests.
  AlmacenClaves::instalar(std::make_shared<Llavero>());
  Perfil perfil;
  perfil.destinos.push_back({.servicioID = "custom", .nombre = "Local", .servidor = "rtmp://127.0.0.1:19350/live"});
  const std::string clave = "sk_ünïcode_9f8e7d6c";
  ASSERT_TRUE(perfil.destinos[0].asignarClave(clave).has_value());
  ASSERT_TRUE(perfil.guardar());

  EXPECT_EQ(pruebas::leerArchivo(tmp.ruta() / "perfil.json").find("sk_"), std::string::npos) << "the key must never reach perfil.json";

  // The loaded copy knows only what the profile file holds, so its key has to come from the
  // keyring, looked up by the saved id.
  const auto leido = Perfil::cargar();
  ASSERT_EQ(leido.destinos.size(), 1u);
  EXPECT_EQ(leido.destinos[0].clave(), clave);
  auto r = LlaveroDePrueba::compartido().ejecutar(
      {"secret-tool", "lookup", "service", "org.quelmara.travia.claves", "account", leido.destinos[0].id.texto()});
  EXPECT_EQ(r.salida, clave);
  // Deleting through the loaded copy must show in the original record too: both have the same id,
  // and neither may keep a key of its own.
  ASSERT_TRUE(leido.destinos[0].asignarClave("").has_value());
  EXPECT_EQ(perfil.destinos[0].clave(), "");
  AlmacenClaves::instalar(nullptr);
}

}  // namespace
}  // namespace travia
