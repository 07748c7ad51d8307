#include "sources/content/FuenteMultimedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "foundation/Reloj.h"
#include "sources/CatalogoFuentes.h"
#include "testing/ColaPrincipalVirtual.h"
#include "testing/RecursosPrueba.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using V = ValorAjuste;
using E = EstadoReproduccionCaptura;

// The blocks a source delivered, with their arrival times on the media clock. Declared before the source, so
// that it outlives the threads that still hand it sound while the source stops.
struct Sonido {
  std::mutex m;
  std::vector<BloqueAudio> bloques;
  std::vector<double> llegadas;
  std::size_t cuantos() {
    std::lock_guard b(m);
    return bloques.size();
  }
  ManejadorAudioFuente manejador() {
    return [this](const BloqueAudio& b) {
      std::lock_guard g(m);
      bloques.push_back(b);
      llegadas.push_back(Reloj::ahora());
    };
  }
};

class FuenteMultimediaTest : public ::testing::Test {
 protected:
  fs::path medio(const std::string& nombre, const std::vector<std::string>& args) {
    auto r = pruebas::generarMedio(carpeta_.ruta(), nombre, args);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{});
  }
  fs::path clip(const std::string& nombre, double segundos, const std::string& tamano = "160x120") {
    return medio(nombre, {"-f", "lavfi", "-i", fmt::format("testsrc=size={}:rate=30:duration={}", tamano, segundos),
                          "-f", "lavfi", "-i", fmt::format("sine=frequency=440:duration={}", segundos), "-c:v",
                          "libx264", "-g", "15", "-c:a", "aac"});
  }
  std::shared_ptr<FuenteMultimedia> fuente(DiccionarioAjustes a) {
    auto f = std::dynamic_pointer_cast<FuenteMultimedia>(CatalogoFuentes::crearFuente(CatalogoFuentes::multimedia, a));
    EXPECT_TRUE(f);
    return f;
  }
  static DiccionarioAjustes archivo(const fs::path& p) { return {{"archivo", V::texto(p.string())}}; }
  bool esperar(const std::function<bool()>& c, double segundos = 10) { return cola_->esperarHasta(c, segundos); }
  // Pulls as a canvas would until `c` holds.
  bool tirarHasta(FuenteMultimedia& f, const std::function<bool()>& c, double segundos = 10) {
    return esperar([&] {
      f.imagenActual();
      return c();
    }, segundos);
  }

  pruebas::CarpetaTemporal carpeta_{"travia-multimedia"};
  // The queued work of the test holds its sources; it runs (and lets them go,
  // stopping their players) while this queue is still the main one, not at
  // the program's exit.
  void TearDown() override {
    while (cola_->ejecutarPendientes() > 0) {
    }
    cola_->retirar();
  }

  std::shared_ptr<pruebas::ColaPrincipalVirtual> cola_ = pruebas::ColaPrincipalVirtual::instalar();
};

TEST(FuenteMultimediaVelocidad, PorcentajeATasa) {
  const std::pair<double, double> casos[] = {{0, 0.01}, {1, 0.01}, {50, 0.5}, {100, 1.0}, {150, 1.5},
                                             {199, 1.99}, {200, 2.0}, {500, 2.0}, {-20, 0.01},
                                             {std::numeric_limits<double>::quiet_NaN(), 2.0}};
  for (const auto& [v, tasa] : casos) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(FuenteMultimedia::tasaDesdeVelocidad(v), tasa, 1e-6);
  }
}

TEST_F(FuenteMultimediaTest, SinActivarNoAbreNada) {
  auto f = fuente(archivo(clip("a.mp4", 1)));
  EXPECT_TRUE(f->tieneVideo());
  EXPECT_TRUE(f->tieneAudio());
  EXPECT_FALSE(f->imagenActual());
  cola_->ejecutarPendientes();
  EXPECT_EQ(f->estadoReproduccion(), E::detenido);
  EXPECT_EQ(f->duracion(), 0);
}

TEST_F(FuenteMultimediaTest, CadaEntradaMalaDaSuAviso) {
  const auto bueno = clip("bueno.mp4", 1);
  const std::string bytes = pruebas::leerArchivo(bueno);
  std::ofstream(carpeta_.ruta() / "truncado.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  std::ofstream(carpeta_.ruta() / "basura.mp4", std::ios::binary) << std::string(5000, '\x33');
  std::ofstream(carpeta_.ruta() / "vacio.mp4", std::ios::binary) << "";
  std::ofstream(carpeta_.ruta() / "subs.srt") << "1\n00:00:00,000 --> 00:00:01,000\nhola\n";
  medio("sin_flujos.mp4", {"-i", (carpeta_.ruta() / "subs.srt").string(), "-c:s", "mov_text"});
  const pruebas::PuertoCerrado puertoCerrado;
  const auto cerrado = puertoCerrado.puerto();
  struct Caso {
    std::string nombre;
    DiccionarioAjustes ajustes;
    std::string aviso;
    E estado;
  };
  auto en = [&](const char* n) { return (carpeta_.ruta() / n).string(); };
  auto red = [](const std::string& url) {
    return DiccionarioAjustes{{"archivo_local", V::booleano(false)}, {"entrada", V::texto(url)}};
  };
  const std::vector<Caso> casos = {
      {"sin archivo", {}, "Elige un archivo en Propiedades.", E::detenido},
      {"sin dirección", red("  "), "Escribe una dirección en Propiedades.", E::detenido},
      {"dirección sin esquema", red("camara del salon"), "Escribe una dirección en Propiedades.", E::detenido},
      {"no existe", archivo(en("no_esta.mp4")), "No se encontró el archivo «no_esta.mp4».", E::error},
      {"truncado", archivo(en("truncado.mp4")), "No se pudo abrir «truncado.mp4»: formato no compatible", E::error},
      {"basura", archivo(en("basura.mp4")), "No se pudo abrir «basura.mp4»: formato no compatible", E::error},
      {"vacío", archivo(en("vacio.mp4")), "No se pudo abrir «vacio.mp4»: formato no compatible", E::error},
      {"sin flujos", archivo(en("sin_flujos.mp4")), "No se pudo abrir «sin_flujos.mp4»: no contiene audio ni video",
       E::error},
      {"conexión rechazada", red(fmt::format("http://127.0.0.1:{}/a.ts", cerrado)),
       "No se pudo reproducir: no se pudo conectar con el servidor", E::error},
      {"protocolo no permitido", red("ftp://127.0.0.1/a.mp4"),
       "No se pudo reproducir: el protocolo «ftp» no está permitido", E::error},
      {"archivo por la red", red("file:///etc/hostname"),
       "No se pudo reproducir: el protocolo «file» no está permitido", E::error},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = fuente(c.ajustes);
    f->iniciar();
    ASSERT_TRUE(esperar([&] { return f->aviso().has_value() && f->estadoReproduccion() != E::abriendo; }));
    EXPECT_EQ(f->aviso().value_or(""), c.aviso);
    EXPECT_EQ(f->estadoReproduccion(), c.estado);
    EXPECT_FALSE(f->imagenActual());
    f->detener();
    cola_->ejecutarPendientes();
  }
}

TEST_F(FuenteMultimediaTest, ReproduceConTamanoDuracionYPosicion) {
  auto f = fuente(archivo(clip("a.mp4", 2, "320x240")));
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() >= 10; }));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
  EXPECT_EQ(f->tamanoNativo(), (Tamano{320, 240}));
  EXPECT_NEAR(f->duracion(), 2.0, 0.1);
  EXPECT_GT(f->posicion(), 0.2);
  auto imagen = f->imagenActual();
  ASSERT_TRUE(imagen);
  EXPECT_EQ(imagen->extension(), plataforma::Rect(0, 0, 320, 240));
  EXPECT_FALSE(f->aviso());
}

TEST_F(FuenteMultimediaTest, UnClipGiradoSeMuestraDerechoConElTamanoCambiado) {
  const auto plano = clip("plano.mp4", 1, "320x240");
  const auto girado = medio("girado.mp4", {"-i", plano.string(), "-c", "copy", "-metadata:s:v:0", "rotate=270"});
  auto f = fuente(archivo(girado));
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() >= 1; }));
  EXPECT_EQ(f->orientacion(), OrientacionImagen::derecha);
  EXPECT_EQ(f->tamanoNativo(), (Tamano{240, 320}));
  ASSERT_TRUE(f->imagenActual());
  EXPECT_EQ(f->imagenActual()->extension(), plataforma::Rect(0, 0, 240, 320));
}

TEST_F(FuenteMultimediaTest, SoloSonidoTieneTamanoCeroYSeOyeEnEstereoA48k) {
  const auto p = medio("seis.flac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-af",
                                     "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"});
  Sonido sonido;
  auto f = fuente(archivo(p));
  f->establecerAlAudio(sonido.manejador());
  f->iniciar();
  ASSERT_TRUE(esperar([&] { return sonido.cuantos() >= 30; }));
  EXPECT_FALSE(f->tieneVideo());
  EXPECT_TRUE(f->tieneAudio());
  EXPECT_EQ(f->tamanoNativo(), (Tamano{0, 0}));
  EXPECT_FALSE(f->imagenActual());
  std::lock_guard b(sonido.m);
  double esperado = sonido.bloques.front().tiempo;
  std::vector<double> atrasos;
  for (std::size_t i = 0; i < sonido.bloques.size(); ++i) {
    const auto& bl = sonido.bloques[i];
    ASSERT_EQ(bl.l.size(), bl.r.size());
    EXPECT_LE(bl.muestras(), 1024);
    EXPECT_NEAR(bl.tiempo, esperado, 1e-3) << "blocks follow each other on a 48 kHz timeline";
    esperado = bl.tiempo + static_cast<double>(bl.muestras()) / 48000.0;
    // Each block arrives about when the time it carries comes (the pacer
    // leads by 20 ms; the mixer plays 100 ms behind): never well ahead of it.
    EXPECT_GE(sonido.llegadas[i], bl.tiempo - 0.05) << "sound handed over ahead of its pace";
    atrasos.push_back(sonido.llegadas[i] - bl.tiempo);
  }
  // A loaded machine may hold a block back now and then; a pacer that falls
  // behind holds most of them.
  std::nth_element(atrasos.begin(), atrasos.begin() + static_cast<std::ptrdiff_t>(atrasos.size() / 2), atrasos.end());
  EXPECT_LE(atrasos[atrasos.size() / 2], 0.05) << "the sound keeps behind its time";
  float pico = 0;
  for (const auto& bl : sonido.bloques)
    for (float s : bl.l) pico = std::max(pico, std::abs(s));
  EXPECT_GT(pico, 0.1f) << "the tone is heard";
}

TEST_F(FuenteMultimediaTest, PausaYBusquedaVacianElSonidoPendiente) {
  Sonido sonido;
  auto f = fuente(archivo(clip("a.mp4", 4)));
  f->establecerAlAudio(sonido.manejador());
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return sonido.cuantos() >= 10; }));
  f->reproducirPausar();
  ASSERT_TRUE(esperar([&] { return f->estadoReproduccion() == E::pausado; }));
  const auto antes = sonido.cuantos();
  const double posicion = f->posicion();
  EXPECT_FALSE(esperar([&] { return sonido.cuantos() > antes; }, 0.3)) << "nothing paced arrives after a pause";
  EXPECT_EQ(f->posicion(), posicion);
  f->buscar(-5);
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->posicion() == 0; }));
  f->reproducirPausar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return sonido.cuantos() > antes + 5; }));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
}

TEST_F(FuenteMultimediaTest, AlFinalSinBucleSeBorraLaImagenYVuelveAlReproducir) {
  auto f = fuente(archivo(clip("a.mp4", 0.5)));
  int finales = 0;
  f->establecerAlTerminar([&] { ++finales; });
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::terminado; }));
  EXPECT_EQ(finales, 1);
  EXPECT_FALSE(f->imagenActual()) << "the picture is cleared at the end";
  const auto vistos = f->fotogramas();
  f->reproducirPausar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() > vistos && f->imagenActual().has_value(); }));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
}

TEST_F(FuenteMultimediaTest, ConBucleSigueReproduciendoTrasElFinal) {
  auto a = archivo(clip("a.mp4", 0.5));
  a["bucle"] = V::booleano(true);
  auto f = fuente(a);
  int finales = 0;
  f->establecerAlTerminar([&] { ++finales; });
  f->iniciar();
  // Half a second of clip at 30 fps is 15 pictures; 40 means it went round.
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() >= 40; }));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
  EXPECT_EQ(finales, 0);
}

TEST_F(FuenteMultimediaTest, ElBucleNoEsperaALaColaPrincipal) {
  // A window busy for a second (a dialog opening, a layout pass on a loaded machine) must not silence a
  // looping clip: going round is the player's own work, not the main queue's.
  auto a = archivo(clip("a.mp4", 0.4));
  a["bucle"] = V::booleano(true);
  Sonido sonido;
  auto f = fuente(a);
  f->establecerAlAudio(sonido.manejador());
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return sonido.cuantos() >= 5; }));
  // Judged by the times the blocks carry, the moments they are to be heard: a loop that stalls at each pass
  // leaves that stretch of the timeline without sound (the blocks are held back, or come too late and are
  // dropped), however the scheduler paced this thread or the player's. Two seconds are five passes of this clip.
  constexpr double kSegundos = 2.0;
  const double desde = Reloj::ahora();
  auto sonidoEntre = [&](double inicio, double fin) {
    std::lock_guard g(sonido.m);
    double segundos = 0;
    for (const auto& bloque : sonido.bloques) {
      if (bloque.tiempo >= inicio && bloque.tiempo < fin) segundos += static_cast<double>(bloque.muestras()) / 48000.0;
    }
    return segundos;
  };
  auto hastaDonde = [&] {
    std::lock_guard g(sonido.m);
    double fin = 0;
    for (const auto& bloque : sonido.bloques) fin = std::max(fin, bloque.tiempo);
    return fin;
  };
  // The main queue is not pumped meanwhile; the canvas still pulls pictures, as its own thread would. The clip
  // plays at its pace, so its sound reaches the end of the span about when the span ends; the bound leaves a
  // loaded machine three seconds more.
  while (hastaDonde() < desde + kSegundos && Reloj::ahora() - desde < kSegundos + 3) {
    f->imagenActual();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(sonidoEntre(desde, desde + kSegundos), kSegundos - 0.1)
      << "seconds of sound meant for the two seconds while the main queue was busy";
}

TEST_F(FuenteMultimediaTest, UnaAperturaViejaSeDescartaPorSuGeneracion) {
  // The first address hangs; before it gives up, the address changes.
  pruebas::ServidorCallado callado;
  auto f = fuente({{"archivo_local", V::booleano(false)},
                   {"entrada", V::texto(fmt::format("http://127.0.0.1:{}/a.ts", callado.puerto()))}});
  f->iniciar();
  ASSERT_TRUE(esperar([&] { return callado.aceptadas() > 0; }));
  EXPECT_EQ(f->estadoReproduccion(), E::abriendo);
  f->modificarAjustes([&](DiccionarioAjustes& d) {
    d["archivo_local"] = V::booleano(true);
    d["archivo"] = V::texto(clip("b.mp4", 2).string());
  });
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() >= 5; }));
  EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
  EXPECT_FALSE(f->aviso());
}

TEST_F(FuenteMultimediaTest, CambiarSoloLaVelocidadEnPausaNoReproduce) {
  auto f = fuente(archivo(clip("a.mp4", 2)));
  f->reproducirPausar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::reproduciendo; }));
  f->reproducirPausar();
  ASSERT_TRUE(esperar([&] { return f->estadoReproduccion() == E::pausado; }));
  f->modificarAjustes([](DiccionarioAjustes& d) { d["velocidad"] = V::numero(150); });
  cola_->ejecutarPendientes();
  const double p = f->posicion();
  EXPECT_FALSE(esperar([&] { return f->posicion() != p; }, 0.2));
  EXPECT_EQ(f->estadoReproduccion(), E::pausado);
}

TEST_F(FuenteMultimediaTest, CualquierVelocidadReproduceEntreUnCentesimoYElDoble) {
  // Whatever number a document or a field gives the speed (and a text setting
  // can spell NaN or infinity), the clip plays at 0.01 to 2 times and its
  // sound stays finite. Cases: each set while playing, one after another, and
  // a few already in the settings when the clip opens.
  constexpr double mayor = std::numeric_limits<double>::max();
  constexpr double infinito = std::numeric_limits<double>::infinity();
  const std::vector<V> valores{V::numero(1e300),     V::numero(-1e300),
                               V::numero(1e18),      V::numero(-1e18),
                               V::numero(-0.0),      V::numero(mayor),
                               V::numero(-mayor),    V::numero(infinito),
                               V::numero(-infinito), V::numero(std::numeric_limits<double>::quiet_NaN()),
                               V::texto("nan"),      V::texto("-inf"),
                               V::texto("1e999"),    V::texto("-1e300")};
  const auto largo = clip("largo.mp4", 12);
  const auto sonidoFinito = [](Sonido& sonido) {
    std::lock_guard b(sonido.m);
    for (const auto& bloque : sonido.bloques) {
      ASSERT_TRUE(std::isfinite(bloque.tiempo));
      for (const float x : bloque.l) ASSERT_TRUE(std::isfinite(x));
      for (const float x : bloque.r) ASSERT_TRUE(std::isfinite(x));
    }
  };
  {
    Sonido sonido;
    auto f = fuente(archivo(largo));
    f->establecerAlAudio(sonido.manejador());
    f->iniciar();
    ASSERT_TRUE(tirarHasta(*f, [&] { return sonido.cuantos() >= 5; }));
    for (std::size_t i = 0; i < valores.size(); ++i) {
      SCOPED_TRACE(i);
      f->modificarAjustes([&](DiccionarioAjustes& d) { d["velocidad"] = valores[i]; });
      cola_->ejecutarPendientes();
      const double antes = f->posicion();
      const double desde = Reloj::ahora();
      tirarHasta(*f, [&] { return Reloj::ahora() - desde >= 0.2; });
      const double avance = f->posicion() - antes;
      EXPECT_GE(avance, 0.0);
      EXPECT_LE(avance, 2.0 * (Reloj::ahora() - desde) + 0.1) << "never faster than twice";
      EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
    }
    sonidoFinito(sonido);
    EXPECT_GE(f->muestrasPerdidas(), 0);
  }
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
    SCOPED_TRACE(testing::Message() << "opened with case " << i);
    Sonido sonido;
    auto a = archivo(largo);
    a["velocidad"] = valores[i];
    auto f = fuente(a);
    f->establecerAlAudio(sonido.manejador());
    f->iniciar();
    ASSERT_TRUE(tirarHasta(*f, [&] { return sonido.cuantos() >= 3; }));
    EXPECT_EQ(f->estadoReproduccion(), E::reproduciendo);
    sonidoFinito(sonido);
  }
}

TEST_F(FuenteMultimediaTest, UnArchivoQueDesapareceDaElAvisoAlVolverAAbrir) {
  const auto p = clip("se_va.mp4", 0.5);
  auto a = archivo(p);
  a["cerrar_inactivo"] = V::booleano(true);
  auto f = fuente(a);
  f->iniciar();
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->fotogramas() >= 2; }));
  fs::remove(p);
  // What is open keeps playing; the next open reports the file gone.
  ASSERT_TRUE(tirarHasta(*f, [&] { return f->estadoReproduccion() == E::terminado; }));
  f->detener();
  f->iniciar();
  ASSERT_TRUE(esperar([&] { return f->estadoReproduccion() == E::error; }));
  EXPECT_EQ(f->aviso().value_or(""), "No se encontró el archivo «se_va.mp4».");
}

}  // namespace
}  // namespace travia
