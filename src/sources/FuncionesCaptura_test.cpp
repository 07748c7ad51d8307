/*
 * Checks the path and size readers against tables of texts and expected results, and the hand-over
 * to the main thread against a real main loop. Rejected texts matter as much as accepted ones,
 * since a path falls back to its trimmed text and a size to nothing. The tests that alter
 * process-wide state, such as the numeric locale or the installed main queue, put it back
 * themselves.
 */
#include "sources/FuncionesCaptura.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "compositor/MotorGraficoComposicion.h"
#include "testing/EntornoPrueba.h"
#include "testing/LocaleComa.h"

namespace travia {
namespace {

TEST(FuncionesCaptura, RutaCaptura) {
  // A fixed home folder makes the tilde cases independent of who runs the test.
  pruebas::EntornoPrueba entorno{{"HOME", "/home/ana"}};
  struct Caso {
    const char* texto;
    const char* ruta;
  };
  const Caso casos[] = {
      {" \t file:///tmp/mi%20video.mp4 \n", "/tmp/mi video.mp4"},
      {"file://localhost/srv/caf%C3%A9.png", "/srv/café.png"},
      {"file:///tmp/clip.mov?t=3#inicio", "/tmp/clip.mov"},
      {"file:///tmp/a%2Fb", "/tmp/a/b"},
      {"~/Vídeos/intro.mp4", "/home/ana/Vídeos/intro.mp4"},
      {"~", "/home/ana"},
      {"  /ruta/normal.png\r\n", "/ruta/normal.png"},
      {"\u00A0/ruta/pegada.png\u2028", "/ruta/pegada.png"},
      {"", ""},
      {" \n\t ", ""},
      // Not addresses that parse: they stay as written (trimmed).
      {"file:///tmp/con espacio.mp4", "file:///tmp/con espacio.mp4"},
      {"file:///tmp/roto%2", "file:///tmp/roto%2"},
      {"file:///tmp/roto%zz", "file:///tmp/roto%zz"},
      {"file://servidor/compartido/a.mp4", "file://servidor/compartido/a.mp4"},
      // Only a leading tilde of this user's home is expanded.
      {"~otra/a.png", "~otra/a.png"},
      {"/tmp/~/a.png", "/tmp/~/a.png"},
      {"FILE:///tmp/a.png", "FILE:///tmp/a.png"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(rutaCaptura(c.texto), c.ruta);
  }
}

TEST(FuncionesCaptura, TamanoDesdeTexto) {
  struct Caso {
    const char* texto;
    std::optional<Tamano> tamano;
  };
  // In \"1920,5x1080\" the first piece is no number, so only one remains and the size is refused;
  // \"1920x1080x3\" fails for having three.
  const Caso casos[] = {
      {"1920x1080", Tamano{1920, 1080}},
      {"1280 × 720", Tamano{1280, 720}},
      {"1440X1080", Tamano{1440, 1080}},
      {"ancho x 1920 x 1080", Tamano{1920, 1080}},
      {" 640.5 x 360 ", Tamano{640.5, 360}},
      {"1280\u00A0×\u00A0720", Tamano{1280, 720}},
      {"xx800xx600xx", Tamano{800, 600}},
      {"16384x16384", Tamano{16384, 16384}},
      {"0x1080", std::nullopt},
      {"1920x1080x3", std::nullopt},
      {"1920", std::nullopt},
      {"", std::nullopt},
      {"-1280x720", std::nullopt},
      {"inf x 1080", std::nullopt},
      {"1920 x infinity", std::nullopt},
      {"nan", std::nullopt},
      {"nan x nan", std::nullopt},
      {"16385x1080", std::nullopt},
      {"1e300x1e300", std::nullopt},
      {"1920,5x1080", std::nullopt},
  };
  // Shared by two passes, so the same table is judged under both locales.
  const auto comprobar = [&] {
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.texto);
      EXPECT_EQ(tamanoDesdeTextoCaptura(c.texto), c.tamano);
    }
  };
  comprobar();
  std::string motivo;
  if (!pruebas::activarLocaleConComa(motivo)) GTEST_SKIP() << motivo;
  comprobar();  // a comma locale changes nothing
  // The checks inside the table do not stop the test when they fail, so this line is still reached
  // and later tests get their locale back.
  pruebas::restaurarLocaleNumerico();
}

TEST(FuncionesCaptura, EnHiloPrincipalDaElValorDelHiloPrincipal) {
  auto bucle = std::make_shared<plataforma::BucleAsioPrincipal>();
  // Keeps the queue that was installed, to be restored at the end.
  auto previo = plataforma::ColaPrincipal::instalar(bucle);
  bucle->iniciarHilo();

  // A separate thread is needed so that the call really crosses over to the main queue; 42 comes
  // back only if the task ran there.
  std::thread([] {
    EXPECT_EQ(enHiloPrincipalCaptura([] { return plataforma::ColaPrincipal::estaEnCola() ? 42 : -1; }), 42);
    bool corrio = false;
    // Covers the branch for tasks without a value, whose effect shows only through the captured
    // flag.
    enHiloPrincipalCaptura([&] { corrio = plataforma::ColaPrincipal::estaEnCola(); });
    EXPECT_TRUE(corrio);
  }).join();

  // From the main queue itself it runs inline (a wait there would never end).
  int dentro = 0;
  plataforma::ColaPrincipal::sync([&] { dentro = enHiloPrincipalCaptura([] { return 7; }); });
  EXPECT_EQ(dentro, 7);

  bucle->detener();
  // The task never runs, so the value built beforehand, an empty string, is returned.
  EXPECT_EQ(enHiloPrincipalCaptura([] { return std::string("nunca"); }), std::string{})
      << "a stopped main queue gives the default value instead of waiting for ever";
  plataforma::ColaPrincipal::instalar(previo);
}

TEST(FuncionesCapturaMuerte, EnHiloPrincipalConElCerrojoDeComposicionAborta) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  // Makes the death test start the program afresh for its child instead of only forking, which
  // matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::scoped_lock cerrojo(cerrojoComposicion());
        enHiloPrincipalCaptura([] { return 1; });
      },
      "enHiloPrincipalCaptura: llamado con cerrojoComposicion tomado");
#else
  GTEST_SKIP() << "thread contracts are not checked in this build";
#endif
}

}  // namespace
}  // namespace travia
