/*
 * Runs the playlist source against short clips generated for each test, together with the
 * file-name ordering and the entry expansion. Sources come from the catalogue and work on a
 * virtual main queue, so a control often takes effect only after some queued work has run. Tests
 * therefore wait for a condition: esperar just checks it, while tirarHasta also asks for a picture
 * at each check, taking the place of the renderer. Checks made straight after a call cover what
 * the list does at once.
 */
#include "sources/content/FuenteListaReproduccion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <fmt/format.h>

#include "sources/CatalogoFuentes.h"
#include "sources/content/CarpetasMedios.h"
#include "testing/ColaPrincipalVirtual.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using V = ValorAjuste;
using E = EstadoReproduccionCaptura;

TEST(OrdenNombresArchivo, ComoLosListaElNavegadorDeArchivos) {
  // The input exposes simpler orderings: comparing digit by digit would put b10.mp4 before b2.mp4,
  // and comparing bytes would put B1.mp4 before a1.mov.
  std::vector<std::string> nombres = {"b10.mp4", "b2.mp4", "A1.MOV", "a1.mov", "clip 9.mkv", "clip 10.mkv", "B1.mp4"};
  ordenarNombresArchivo(nombres);
  const std::vector<std::string> esperados = {"A1.MOV", "a1.mov", "B1.mp4", "b2.mp4", "b10.mp4", "clip 9.mkv",
                                              "clip 10.mkv"};
  EXPECT_EQ(nombres, esperados) << "case-insensitive, numbers by value, equal names keep their order";
}

// Gives each test its own folder and main queue. The queue is installed while the fixture is
// built, before a test body can create a source that posts to it.
class FuenteListaReproduccionTest : public ::testing::Test {
 protected:
  // Short clips told apart by their picture size.
  std::string clip(const std::string& nombre, int ancho, double segundos = 0.3) {
    auto r = pruebas::generarMedio(
        carpeta_.ruta(), nombre,
        {"-f", "lavfi", "-i", fmt::format("testsrc=size={}x120:rate=30:duration={}", ancho, segundos), "-f", "lavfi",
         "-i", fmt::format("sine=duration={}", segundos), "-c:v", "libx264", "-c:a", "aac"});
    // The error is streamed only when the check fails, so a good result is never asked for one.
    // The check does not end the test; the caller then gets an empty path.
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{}).string();
  }
  // Writes one entry per line and replaces any "lista" already in the given settings. No entries
  // gives an empty text, which is how the empty list is tested.
  std::shared_ptr<FuenteListaReproduccion> lista(const std::vector<std::string>& entradas, DiccionarioAjustes a = {}) {
    std::string texto;
    for (const auto& e : entradas) texto += e + "\n";
    a["lista"] = V::texto(texto);
    auto f = std::dynamic_pointer_cast<FuenteListaReproduccion>(
        CatalogoFuentes::crearFuente(CatalogoFuentes::listaReproduccion, a));
    EXPECT_TRUE(f);
    return f;
  }
  bool esperar(const std::function<bool()>& c, double segundos = 10) { return cola_->esperarHasta(c, segundos); }
  // Frames leave the inner player when a picture is asked for, so conditions that depend on the
  // picture need this rather than esperar.
  bool tirarHasta(FuenteListaReproduccion& f, const std::function<bool()>& c, double segundos = 10) {
    return esperar([&] {
      f.imagenActual();
      return c();
    }, segundos);
  }
  // 99 stands for no current entry; it is beyond every list used here, so it cannot pass for a
  // real index.
  std::size_t pista(const FuenteListaReproduccion& f) { return f.pistaActual() ? f.pistaActual()->indice : 99; }

  pruebas::CarpetaTemporal carpeta_{"travia-lista"};
  // The queued work of the test holds its sources; it runs (and lets them go,
  // stopping their players) while this queue is still the main one, not at
  // the program's exit.
  void TearDown() override {
    // Running a task may queue others, so the loop goes on until a pass runs nothing.
    while (cola_->ejecutarPendientes() > 0) {
    }
    cola_->retirar();
  }

  std::shared_ptr<pruebas::ColaPrincipalVirtual> cola_ = pruebas::ColaPrincipalVirtual::instalar();
};

TEST_F(FuenteListaReproduccionTest, ExpandeCarpetasRutasYDirecciones) {
  const fs::path personal = carpeta_.ruta() / "casa";
  fs::create_directories(personal / "clips");
  // The contents are not media: expansion goes by extension, which keeps the three clips and drops
  // nota.txt.
  for (const char* n : {"b10.mp4", "b2.mp4", "A1.MOV", "nota.txt"}) std::ofstream(personal / "clips" / n) << "x";
  pruebas::EntornoPrueba entorno{{"HOME", personal.string()}};
  // HOME points into the temporary folder, so "~" resolves there. The file address becomes a plain
  // path, and the path that does not exist stays in the list, to be reported when it is played.
  const auto lista = FuenteListaReproduccion::expandir(
      {"~/clips", "https://ejemplo.org/vivo.m3u8", "file://" + (personal / "uno.mp4").string(), "/no/existe.mp4"});
  const std::string c = (personal / "clips").string();
  const std::vector<std::string> esperada = {c + "/A1.MOV", c + "/b2.mp4", c + "/b10.mp4",
                                             "https://ejemplo.org/vivo.m3u8", (personal / "uno.mp4").string(),
                                             "/no/existe.mp4"};
  EXPECT_EQ(lista, esperada);
}

TEST_F(FuenteListaReproduccionTest, TocaEnOrdenYVuelveAEmpezar) {
  const std::vector<std::string> clips = {clip("a.mp4", 160), clip("b.mp4", 176), clip("c.mp4", 192)};
  auto f = lista(clips);
  f->iniciar();
  std::vector<std::size_t> vistas;
  ASSERT_TRUE(tirarHasta(*f, [&] {
    const std::size_t p = pista(*f);
    // Notes changes of track only, since the condition is checked many times per clip. Five
    // entries from three clips show the jump from 2 to 0 and that play continues after it.
    if (vistas.empty() || vistas.back() != p) vistas.push_back(p);
    return vistas.size() >= 5;
  }, 20));
  EXPECT_EQ(vistas, (std::vector<std::size_t>{0, 1, 2, 0, 1}));
  EXPECT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::reproduciendo; }));
}

TEST_F(FuenteListaReproduccionTest, SinRepetirTerminaConLaImagenVacia) {
  auto f = lista({clip("a.mp4", 160), clip("b.mp4", 176)}, {{"repetir_lista", V::booleano(false)}});
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::terminado; }, 20));
  EXPECT_EQ(pista(*f), 1u);
  ASSERT_TRUE(tirarHasta(*f, [&] { return !f->imagenActual().has_value(); }));
  // Stepping on ignores repetition: past the last comes the first.
  f->siguiente();
  EXPECT_EQ(pista(*f), 0u);
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::reproduciendo; }));
  // Stepping back from the first entry lands on the last, index 1, although repetition is off.
  f->anterior();
  EXPECT_EQ(pista(*f), 1u);
}

TEST_F(FuenteListaReproduccionTest, MezclaDeNuevoEnCadaVuelta) {
  std::vector<std::string> clips;
  for (int i = 0; i < 4; ++i) clips.push_back(clip(fmt::format("{}.mp4", i), 160 + 16 * i, 0.2));
  auto f = lista(clips, {{"mezclar", V::booleano(true)}});
  f->iniciar();
  std::vector<std::vector<std::size_t>> ordenes = {f->orden()};
  std::size_t anterior = 0;
  ASSERT_TRUE(tirarHasta(*f, [&] {
    // A new shuffle that happens to equal the previous order is not recorded; the wait simply goes
    // on until three entries have been collected.
    if (f->orden() != ordenes.back()) ordenes.push_back(f->orden());
    return ordenes.size() >= 3 || (anterior = ordenes.size(), false);
  }, 30)) << "the order changed " << anterior << " times";
  for (const auto& o : ordenes) {
    EXPECT_EQ(std::set<std::size_t>(o.begin(), o.end()).size(), 4u) << "each order holds every entry once";
  }
  const auto orden = f->orden();
  f->reiniciarReproduccion();
  EXPECT_EQ(f->orden(), orden) << "a restart keeps the current order";
  // The track's index refers to the list as written, not to its place in the shuffled order, so it
  // is compared with orden[0] and not with 0.
  EXPECT_EQ(pista(*f), orden[0]);
}

TEST_F(FuenteListaReproduccionTest, ActivarYDesactivarSegunElComportamiento) {
  const std::vector<std::string> clips = {clip("a.mp4", 160, 2), clip("b.mp4", 176, 2)};
  struct Caso {
    const char* comportamiento;
    E trasDetener;
    std::size_t pistaTrasReactivar;
  };
  // The second track is playing at the stop, so 1 after starting again means the place was kept
  // and 0 means the list went back to its beginning. The unknown value "otro" behaves like
  // "detener_reiniciar".
  for (const Caso c : {Caso{"siempre", E::reproduciendo, 1}, Caso{"pausar_reanudar", E::pausado, 1},
                       Caso{"detener_reiniciar", E::detenido, 0}, Caso{"otro", E::detenido, 0}}) {
    SCOPED_TRACE(c.comportamiento);
    auto f = lista(clips, {{"comportamiento", V::texto(c.comportamiento)}});
    f->iniciar();
    ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::reproduciendo; }));
    f->siguiente();
    // Waits until the second clip is really under way. At two seconds long it leaves time for the
    // stop before it ends by itself.
    ASSERT_TRUE(tirarHasta(*f, [&] { return f->posicion() > 0.2; }));
    f->detener();
    ASSERT_TRUE(esperar([&] { return f->estadoReproduccion() == c.trasDetener; }));
    f->iniciar();
    ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::reproduciendo; }));
    EXPECT_EQ(pista(*f), c.pistaTrasReactivar);
    f->detener();
    cola_->ejecutarPendientes();
  }
}

TEST_F(FuenteListaReproduccionTest, AvisosDeListaVaciaYDeArchivoQueFalta) {
  auto vacia = lista({});
  vacia->iniciar();
  // No waiting here: the empty list is reported during iniciar itself. The missing file below is
  // found by queued work, so its warning has to be waited for.
  EXPECT_EQ(vacia->aviso().value_or(""), "La lista de reproducción está vacía.");
  EXPECT_EQ(vacia->estadoReproduccion(), E::detenido);

  auto f = lista({(carpeta_.ruta() / "falta.mp4").string(), clip("b.mp4", 176)});
  f->iniciar();
  ASSERT_TRUE(esperar([&] { return f->aviso().has_value(); }));
  EXPECT_EQ(f->aviso().value_or(""), "No se encontró el archivo «falta.mp4».");
  EXPECT_EQ(pista(*f), 0u) << "a failed entry does not advance the list";
  EXPECT_EQ(f->pistas().size(), 2u);
}

TEST_F(FuenteListaReproduccionTest, CambiarLaVelocidadNoRecargaLaPista) {
  auto f = lista({clip("a.mp4", 160, 3)});
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->posicion() > 0.2; }));
  // 200 is a percentage and plays at 2.0. The clip lasts three seconds, which leaves room to
  // advance another 0.3 after the change.
  f->modificarAjustes([](DiccionarioAjustes& d) { d["velocidad"] = V::numero(200); });
  const double antes = f->posicion();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->interno().ajustes().at("velocidad") == V::numero(200); }));
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->posicion() > antes + 0.3; }));
  EXPECT_GT(f->posicion(), antes) << "the track went on instead of starting again";
}

}  // namespace
}  // namespace travia
