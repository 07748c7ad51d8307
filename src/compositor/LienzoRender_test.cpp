#include "compositor/LienzoRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compositor/transitions/TransicionCorte.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "platform/image/PoolTrabajadores.h"
#include "testing/Esperar.h"
#include "testing/compositor/RelojCuadrosPrueba.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using plataforma::BufferPixeles;
using plataforma::FormatoPixel;
using pruebas::FuenteColorPrueba;
using pruebas::RelojCuadrosPrueba;

constexpr auto kEspera = 10s;

// Counts what a canvas asks of the drawing engine.
class MotorContador : public MotorGraficoComposicion {
 public:
  bool renderizar(const plataforma::Imagen& i, BufferPixeles& b) const override {
    ++renders;
    return MotorGraficoComposicion::renderizar(i, b);
  }
  bool convertir(const BufferPixeles& a, BufferPixeles& b) const override {
    ++conversiones;
    return MotorGraficoComposicion::convertir(a, b);
  }
  bool renderizarYConvertir(const plataforma::Imagen& i, BufferPixeles& a, BufferPixeles& b) const override {
    ++renders;
    ++conversiones;
    return MotorGraficoComposicion::renderizarYConvertir(i, a, b);
  }
  mutable std::atomic<int> renders{0};
  mutable std::atomic<int> conversiones{0};
};

struct Recibido {
  std::shared_ptr<BufferPixeles> buffer;
  double tiempo;
};

// Collects frames on the render thread; waits are bounded.
class Receptor {
 public:
  AlCuadroLienzo alCuadro() {
    return [this](std::shared_ptr<BufferPixeles> b, double t) {
      std::scoped_lock c(m_);
      cuadros_.push_back({std::move(b), t});
      cv_.notify_all();
    };
  }
  bool esperar(std::size_t n) {
    std::unique_lock c(m_);
    return cv_.wait_for(c, kEspera, [&] { return cuadros_.size() >= n; });
  }
  std::vector<Recibido> cuadros() {
    std::scoped_lock c(m_);
    return cuadros_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Recibido> cuadros_;
};

std::shared_ptr<EscenaRender> escenaDeColor(plataforma::ColorRGBA color, Tamano tamano) {
  auto escena = std::make_shared<EscenaRender>("Escena", tamano);
  escena->agregar(std::make_shared<FuenteColorPrueba>(color, tamano));
  return escena;
}

int hilosDeLienzo(const std::string& nombre) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string s;
    std::getline(comm, s);
    if (s == nombre) ++n;
  }
  return n;
}

bool esperarHilos(const std::string& nombre, int n) {
  return pruebas::esperarQue([&] { return hilosDeLienzo(nombre) == n; }, kEspera);
}

// A started 64×36 canvas showing red, its program frames in BGRA going to r.
std::shared_ptr<LienzoRender> lienzoRojo(std::int64_t fps, std::shared_ptr<MotorGraficoComposicion> motor,
                                         std::shared_ptr<RelojCuadros> reloj, Receptor& r) {
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, fps}, std::move(motor),
                                               std::move(reloj));
  lienzo->cambiarEscena(escenaDeColor({1, 0, 0, 1}, {64, 36}));
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, r.alCuadro());
  lienzo->iniciar();
  return lienzo;
}

TEST(LienzoRender, CuadrosEnSuTiempoIdealYCuadrosSaltadosTrasDespertarTarde) {
  auto reloj = std::make_shared<RelojCuadrosPrueba>();
  Receptor r;
  auto lienzo = lienzoRojo(30, MotorGraficoComposicion::compartido(), reloj, r);
  reloj->permitir(3);
  ASSERT_TRUE(r.esperar(3));
  // Woken 2.5 periods after the deadline of index 3.
  reloj->retrasarProximo(static_cast<std::uint64_t>(2.5 * 1e9 / 30));
  reloj->permitir(1);
  ASSERT_TRUE(r.esperar(4));
  reloj->permitir(1);
  ASSERT_TRUE(r.esperar(5));
  lienzo->detener();

  const auto cuadros = r.cuadros();
  const std::vector<double> indices{0, 1, 2, 5, 6};
  for (std::size_t i = 0; i < indices.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((cuadros[i].tiempo - cuadros[0].tiempo) * 30, indices[i], 1e-6);
  }
  const auto est = lienzo->estadisticas();
  EXPECT_EQ(est.cuadrosSaltados, 2);
  EXPECT_EQ(est.cuadrosRenderizados, 5);
  EXPECT_EQ(est.fpsObjetivo, 30);
  // The skip keeps its span, from the deadline missed to the wake, for a check of what held the thread then.
  ASSERT_EQ(est.saltosGuardados, 1u);
  EXPECT_EQ(est.saltos[0].cuadros, 2);
  EXPECT_EQ(est.saltos[0].hastaNs - est.saltos[0].desdeNs, static_cast<std::uint64_t>(2.5 * 1e9 / 30));
  EXPECT_EQ(est.cuadrosLentos, 0);
}

TEST(LienzoRender, UnRenderPorFormatoYImagenYNV12ConvertidoDelBGRA) {
  auto motor = std::make_shared<MotorContador>();
  auto reloj = std::make_shared<RelojCuadrosPrueba>();
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 30}, motor, reloj);
  lienzo->cambiarEscena(escenaDeColor({1, 0, 0, 1}, {64, 36}));
  Receptor bgra1, bgra2, nv12, previa;
  lienzo->suscribir(FormatoPixelComposicion::nv12, false, nv12.alCuadro());
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, bgra1.alCuadro());
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, bgra2.alCuadro());
  lienzo->suscribir(FormatoPixelComposicion::bgra, true, previa.alCuadro());
  lienzo->iniciar();
  reloj->permitir(1);
  ASSERT_TRUE(nv12.esperar(1) && previa.esperar(1));
  EXPECT_EQ(motor->renders.load(), 1);
  EXPECT_EQ(motor->conversiones.load(), 1);
  const auto b = bgra1.cuadros().at(0).buffer;
  EXPECT_EQ(b, bgra2.cuadros().at(0).buffer);
  // Outside studio mode the preview subscriber gets the program buffer.
  EXPECT_EQ(b, previa.cuadros().at(0).buffer);
  const auto n = nv12.cuadros().at(0).buffer;
  ASSERT_EQ(n->formato(), FormatoPixel::nv12);
  EXPECT_NEAR(n->plano(0)[0], 63, 1);  // red in BT.709 video range
  EXPECT_EQ(pruebas::pixel(*b, 10, 10), (pruebas::Bgra8{0, 0, 255, 255}));
  auto convertido = BufferPixeles::crear(64, 36, FormatoPixel::nv12);
  ASSERT_TRUE(plataforma::convertirBGRAaNV12(*b, *convertido));
  EXPECT_TRUE(pruebas::bytesVisibles(*n) == pruebas::bytesVisibles(*convertido));

  // In studio mode the preview is a picture of its own.
  lienzo->establecerModoEstudio(true);
  lienzo->establecerVistaPrevia(escenaDeColor({0, 0, 1, 1}, {64, 36}));
  reloj->permitir(1);
  ASSERT_TRUE(previa.esperar(2) && bgra1.esperar(2) && nv12.esperar(2));
  lienzo->detener();
  EXPECT_EQ(motor->renders.load(), 3);
  EXPECT_EQ(motor->conversiones.load(), 2);
  const auto p = previa.cuadros().at(1).buffer;
  EXPECT_NE(p, bgra1.cuadros().at(1).buffer);
  EXPECT_EQ(pruebas::pixel(*p, 10, 10), (pruebas::Bgra8{255, 0, 0, 255}));
}

// Each render spreads two tasks over its pool, the first waiting (for at
// most `espera`) for the second to start, and counts the threads that ran
// them: two when the pool's workers took part, one when the canvas's own
// thread ran both in turn.
class MotorHilos : public MotorGraficoComposicion {
 public:
  explicit MotorHilos(plataforma::PoolTrabajadores* pool) : MotorGraficoComposicion(pool) {}
  bool renderizar(const plataforma::Imagen& i, BufferPixeles& b) const override {
    if (lento) std::this_thread::sleep_for(600ms);  // past half of a 1 fps period
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread::id> ids;
    const auto espera = juntos ? std::chrono::milliseconds(kEspera) : 200ms;
    dispositivo().paraCada(2, 0, [&](int) {
      std::unique_lock c(m);
      ids.push_back(std::this_thread::get_id());
      cv.notify_all();
      cv.wait_for(c, espera, [&] { return ids.size() == 2; });
    });
    {
      std::scoped_lock c(cerrojo);
      hilos.push_back(ids[0] == ids[1] ? 1 : 2);
    }
    return MotorGraficoComposicion::renderizar(i, b);
  }
  std::atomic<bool> lento{false}, juntos{false};
  mutable std::mutex cerrojo;
  mutable std::vector<int> hilos;
};

// A canvas with time to spare renders alone on its own thread; one whose
// frame took over half its period spreads the next over the pool again.
TEST(LienzoRender, ConTiempoDeSobraRenderizaSoloEnSuHilo) {
  plataforma::PoolTrabajadores pool(2);
  auto motor = std::make_shared<MotorHilos>(&pool);
  auto reloj = std::make_shared<RelojCuadrosPrueba>();
  Receptor r;
  auto lienzo = lienzoRojo(1, motor, reloj, r);
  reloj->permitir(3);
  ASSERT_TRUE(r.esperar(3));
  motor->lento = true;
  reloj->permitir(1);
  ASSERT_TRUE(r.esperar(4));
  motor->lento = false;
  motor->juntos = true;
  reloj->permitir(1);
  ASSERT_TRUE(r.esperar(5));
  lienzo->detener();
  std::scoped_lock c(motor->cerrojo);
  // The first frame may go either way.
  EXPECT_EQ(std::vector<int>(motor->hilos.begin() + 1, motor->hilos.end()), (std::vector<int>{1, 1, 1, 2}));
}

TEST(LienzoRender, CancelarYSinSuscriptoresSigueProcesando) {
  auto reloj = std::make_shared<RelojCuadrosPrueba>();
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::vertical, FormatoVideo{36, 64, 10},
                                               MotorGraficoComposicion::compartido(), reloj);
  Receptor r, testigo;
  const auto id = lienzo->suscribir(FormatoPixelComposicion::nv12, false, r.alCuadro());
  lienzo->cancelarSuscripcion(id);
  lienzo->cancelarSuscripcion("no-existe");
  lienzo->iniciar();
  lienzo->iniciar();
  reloj->permitir(3);
  // Subscribed after the others were processed: it marks that they were.
  pruebas::esperarQue([&] { return lienzo->estadisticas().cuadrosRenderizados >= 3; }, kEspera);
  lienzo->detener();
  lienzo->detener();
  EXPECT_EQ(lienzo->estadisticas().cuadrosRenderizados, 3);
  EXPECT_TRUE(r.cuadros().empty());
  EXPECT_FALSE(lienzo->enMarcha());
  EXPECT_EQ(lienzo->estadisticas().cuadrosSinBuffer, 0);
}

TEST(LienzoRender, CambiarFormatoEnMarchaDejaUnSoloBucleTambienAUnCuadroPorSegundo) {
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{32, 18, 1});
  lienzo->cambiarEscena(escenaDeColor({0, 1, 0, 1}, {32, 18}));
  std::atomic<int> dentro{0}, maximo{0};
  std::promise<void> soltar;
  std::shared_future<void> suelta = soltar.get_future().share();
  std::promise<void> primero;
  std::atomic<bool> primeroVisto{false};
  std::mutex m;
  std::condition_variable cv;
  int anchoNuevo = 0;
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, [&](std::shared_ptr<BufferPixeles> b, double) {
    const int d = ++dentro;
    int viejo = maximo.load();
    while (d > viejo && !maximo.compare_exchange_weak(viejo, d)) {
    }
    if (!primeroVisto.exchange(true)) {
      primero.set_value();
      // Holds the old loop in its frame past the stop's half-second wait.
      suelta.wait_for(kEspera);
    }
    --dentro;
    if (b->ancho() == 48) {
      std::scoped_lock c(m);
      anchoNuevo = 48;
      cv.notify_all();
    }
  });
  lienzo->iniciar();
  lienzo->iniciar();
  ASSERT_EQ(primero.get_future().wait_for(kEspera), std::future_status::ready);
  lienzo->establecerFormato({48, 28, 1});
  EXPECT_TRUE(lienzo->enMarcha());
  EXPECT_EQ(lienzo->formato(), (FormatoVideo{48, 28, 1}));
  {
    // The new loop would render its first frame at once; give it the time
    // to show that it does not while the old one is still in its frame.
    std::unique_lock c(m);
    cv.wait_for(c, 1500ms, [&] { return anchoNuevo == 48; });
  }
  soltar.set_value();
  {
    std::unique_lock c(m);
    ASSERT_TRUE(cv.wait_for(c, kEspera, [&] { return anchoNuevo == 48; }));
  }
  EXPECT_EQ(maximo.load(), 1);
  EXPECT_TRUE(esperarHilos("comp.Horizontal", 1));
  EXPECT_EQ(lienzo->estadisticas().fpsObjetivo, 1);
  lienzo->detener();
  EXPECT_TRUE(esperarHilos("comp.Horizontal", 0));
}

// Catches a rate above the canvas's own ("31/30 fps") when frames finish closer together than their period.
TEST(LienzoRender, LaFrecuenciaMedidaNoPasaDeLaDelLienzo) {
  auto reloj = std::make_shared<RelojCuadrosPrueba>();
  Receptor r;
  auto lienzo = lienzoRojo(30, MotorGraficoComposicion::compartido(), reloj, r);
  // A second and a half of frames let through at once: they finish within a few milliseconds of each other.
  reloj->permitir(45);
  ASSERT_TRUE(pruebas::esperarQue([&] { return lienzo->estadisticas().cuadrosRenderizados >= 45; }, kEspera));
  const auto est = lienzo->estadisticas();
  lienzo->detener();
  EXPECT_EQ(est.cuadrosRenderizados, 45);
  EXPECT_EQ(est.fpsReales, 30);
}

TEST(LienzoRender, PorcentajeDeCuadrosSaltados) {
  EXPECT_EQ(EstadisticasRenderLienzo{}.porcentajeSaltados(), 0);
  EXPECT_EQ(EstadisticasRenderLienzo{}.fpsObjetivo, 30);
  EstadisticasRenderLienzo e;
  e.cuadrosRenderizados = 90;
  e.cuadrosSaltados = 10;
  EXPECT_DOUBLE_EQ(e.porcentajeSaltados(), 10);
}

TEST(Compositor, IniciaElVerticalSoloSiEstaActivo) {
  Compositor c(MotorGraficoComposicion::compartido(), {32, 18, 30}, {18, 32, 30});
  c.verticalActivo = false;
  c.iniciar();
  EXPECT_TRUE(c.horizontal->enMarcha());
  EXPECT_FALSE(c.vertical->enMarcha());
  EXPECT_EQ(c.lienzo(Orientacion::vertical), c.vertical);
  EXPECT_EQ(c.lienzo(Orientacion::horizontal), c.horizontal);
  c.detener();
  EXPECT_FALSE(c.horizontal->enMarcha());
  EXPECT_EQ(Compositor::modificar([] { return 7; }), 7);
  EXPECT_THROW(Compositor::modificar([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  // The lock was released by the throw: another thread can take it.
  EXPECT_TRUE(std::async(std::launch::async, [] {
                std::unique_lock l(cerrojoComposicion(), std::try_to_lock);
                return l.owns_lock();
              }).get());
}

// A canvas renders while the main thread edits its scenes; run under
// ThreadSanitizer this must be clean.
TEST(LienzoRender, EdicionesConcurrentesConElHiloDeRender) {
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 120});
  auto a = escenaDeColor({1, 0, 0, 1}, {64, 36});
  auto b = escenaDeColor({0, 0, 1, 1}, {64, 36});
  lienzo->cambiarEscena(a);
  Receptor r;
  lienzo->suscribir(FormatoPixelComposicion::nv12, false, r.alCuadro());
  lienzo->iniciar();
  auto fuente = std::make_shared<FuenteColorPrueba>(plataforma::ColorRGBA{0, 1, 0, 1}, Tamano{8, 8});
  for (int i = 0; i < 200; ++i) {
    Compositor::modificar([&] {
      auto e = a->agregar(fuente);
      e->posicion = {static_cast<double>(i % 50), 3};
      e->rotacion = i;
      e->establecerVisible(i % 2 == 0, 0);
      if (a->elementos.size() > 5) a->quitar(a->elementos.front());
    });
    if (i % 20 == 0) lienzo->cambiarEscena(i % 40 == 0 ? b : a, TransicionRender::crear<TransicionDesvanecer>(), 0.05);
  }
  EXPECT_TRUE(r.esperar(3));
  lienzo->detener();
}

// Scene, studio and transition operations belong to the thread (or queue) that
// first used them; a call from any other thread stops a debug build at once.
TEST(LienzoRender, OperacionesDeEscenaFueraDeSuSecuenciaDetienenElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 30});
  auto a = escenaDeColor({1, 0, 0, 1}, {64, 36});
  lienzo->cambiarEscena(a);  // this thread is now the canvas's main thread
  const std::pair<const char*, std::function<void()>> operaciones[] = {
      {"cambiarEscena", [&] { lienzo->cambiarEscena(a); }},
      {"establecerModoEstudio", [&] { lienzo->establecerModoEstudio(true); }},
      {"establecerVistaPrevia", [&] { lienzo->establecerVistaPrevia(a); }},
      {"transicionarAPrograma", [&] { lienzo->transicionarAPrograma(); }},
      {"moverBarraT", [&] { lienzo->moverBarraT(0.5); }},
      {"soltarBarraT", [&] { lienzo->soltarBarraT(); }},
  };
  for (const auto& [nombre, operacion] : operaciones) {
    SCOPED_TRACE(nombre);
    operacion();  // on its own thread: fine
    EXPECT_DEATH(std::thread(operacion).join(), "contrato de hilo incumplido: «principal_»");
  }
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

// ---------------------------------------------------------------- program, preview, studio

// Logs what the canvas asks of a transition.
class TransicionEspia : public TransicionDeTipo<TransicionEspia> {
 public:
  static constexpr std::string_view kTipoID = "espia";
  static constexpr std::string_view kNombreTipo = "Espía";
  explicit TransicionEspia(std::string n = "t", std::vector<std::string>* registro = nullptr)
      : nombreEspia(std::move(n)), registro_(registro) {}
  std::optional<double> duracionPropia() const override { return propia; }
  void comenzar(double) override { anotar("comenzar"); }
  void terminar() override { anotar("terminar"); }
  std::string nombreEspia;
  std::optional<double> propia;

 private:
  void anotar(const std::string& que) {
    if (registro_) registro_->push_back(nombreEspia + "." + que);
  }
  std::vector<std::string>* registro_;
};

struct Estudio : ::testing::Test {
  std::shared_ptr<LienzoRender> lienzo =
      std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 30});
  std::shared_ptr<EscenaRender> a = escenaDeColor({1, 0, 0, 1}, {64, 36});
  std::shared_ptr<EscenaRender> b = escenaDeColor({0, 0, 1, 1}, {64, 36});
  std::vector<std::shared_ptr<EscenaRender>> avisos;
  std::vector<std::string> registro;
  void SetUp() override {
    lienzo->alCambiarPrograma = [this](std::shared_ptr<EscenaRender> e) { avisos.push_back(std::move(e)); };
  }
  std::shared_ptr<TransicionEspia> espia(std::string n) {
    return std::make_shared<TransicionEspia>(std::move(n), &registro);
  }
  pruebas::Bgra8 programa(double t, int x = 5, int y = 5) {
    return pruebas::pixel(*pruebas::renderBGRA(lienzo->imagenPrograma(t), 64, 36), x, y);
  }
};

TEST_F(Estudio, CambiarEscenaSinYConTransicion) {
  lienzo->cambiarEscena(a, espia("t1"), 1.0, 0.0);
  EXPECT_FALSE(lienzo->enTransicion()) << "the first program scene never transitions";
  lienzo->cambiarEscena(a, espia("t2"), 1.0, 0.0);
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(avisos.size(), 2u) << "the same scene still calls back";

  lienzo->cambiarEscena(b, espia("t3"), 1.0, 10.0);
  EXPECT_TRUE(lienzo->enTransicion());
  EXPECT_EQ(lienzo->progresoTransicion(10.25), 0.25);
  // Switching during a transition ends the running one before the next begins.
  lienzo->cambiarEscena(a, espia("t4"), 1.0, 10.5);
  EXPECT_EQ(registro, (std::vector<std::string>{"t3.comenzar", "t3.terminar", "t4.comenzar"}));
  // A change to the scene a transition is heading for is a cut to it.
  lienzo->cambiarEscena(a, espia("t5"), 1.0, 10.6);
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(lienzo->escenaPrograma(), a);

  // Own length beats the requested one; cut and zero length switch at once.
  auto larga = espia("t6");
  larga->propia = 2.0;
  lienzo->cambiarEscena(b, larga, 0.3, 20.0);
  EXPECT_DOUBLE_EQ(*lienzo->progresoTransicion(21.0), 0.5);
  lienzo->cambiarEscena(a, TransicionRender::crear<TransicionCorte>(), 1.0, 22.0);
  EXPECT_FALSE(lienzo->enTransicion());
  lienzo->cambiarEscena(b, espia("t7"), 0.0, 23.0);
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(avisos.size(), 8u);
}

TEST_F(Estudio, LaTransicionTerminaEnElPrimerCuadroTrasSuDuracion) {
  lienzo->cambiarEscena(a, nullptr, std::nullopt, 0.0);
  lienzo->cambiarEscena(b, espia("f"), 1.0, 10.0);
  lienzo->transicion = TransicionRender::crear<TransicionDesvanecer>();
  // The spy mixes nothing (the base gives the incoming picture).
  EXPECT_EQ(programa(10.5), (pruebas::Bgra8{255, 0, 0, 255}));
  EXPECT_TRUE(lienzo->enTransicion());
  EXPECT_EQ(programa(11.0), (pruebas::Bgra8{255, 0, 0, 255}));
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(registro, (std::vector<std::string>{"f.comenzar", "f.terminar"}));
}

TEST_F(Estudio, ModoEstudioVistaPreviaYToma) {
  lienzo->cambiarEscena(a, nullptr, std::nullopt, 0.0);
  lienzo->establecerModoEstudio(true);
  EXPECT_EQ(lienzo->escenaVistaPrevia(), a);
  lienzo->cambiarEscena(b, nullptr, std::nullopt, 1.0);
  EXPECT_EQ(lienzo->escenaVistaPrevia(), b);
  EXPECT_EQ(lienzo->escenaPrograma(), a);
  EXPECT_EQ(avisos.size(), 1u) << "studio mode only changes the preview";
  // The preview picture is its own, transitions never apply to it.
  EXPECT_EQ(pruebas::pixel(*pruebas::renderBGRA(lienzo->imagenVistaPrevia(1), 64, 36), 3, 3),
            (pruebas::Bgra8{255, 0, 0, 255}));

  lienzo->intercambiarAlTransicionar = true;
  lienzo->transicionarAPrograma(espia("toma"), 0.5, 2.0);
  EXPECT_EQ(lienzo->escenaPrograma(), b);
  EXPECT_EQ(lienzo->escenaVistaPrevia(), a);
  EXPECT_TRUE(lienzo->enTransicion());
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos.back(), b);

  lienzo->establecerModoEstudio(false);
  lienzo->transicionarAPrograma(espia("nada"), 0.5, 3.0);
  EXPECT_EQ(avisos.size(), 2u) << "outside studio mode a take does nothing";
  EXPECT_EQ(lienzo->escenaPrograma(), b);
  // Turning studio mode off keeps the preview but stops rendering it.
  EXPECT_EQ(lienzo->escenaVistaPrevia(), a);
}

TEST_F(Estudio, BarraT) {
  lienzo->cambiarEscena(a, nullptr, std::nullopt, 0.0);
  lienzo->moverBarraT(0.5, 1.0);
  EXPECT_FALSE(lienzo->enTransicion()) << "outside studio mode the T-bar does nothing";
  lienzo->establecerModoEstudio(true);
  lienzo->moverBarraT(0.5, 1.0);
  EXPECT_FALSE(lienzo->enTransicion()) << "preview and program are the same scene";

  lienzo->establecerVistaPrevia(b);
  lienzo->transicion = espia("barra");
  const auto avisosAntes = avisos.size();
  lienzo->moverBarraT(0.5, 2.0);
  EXPECT_EQ(lienzo->progresoTransicion(100.0), 0.5) << "held by hand, not by time";
  EXPECT_EQ(lienzo->escenaPrograma(), b);
  ASSERT_EQ(avisos.size(), avisosAntes + 1) << "the program changed: its sound must follow";
  EXPECT_EQ(avisos.back(), b);
  for (const auto& [v, esperado] : std::vector<std::pair<double, double>>{{-3, 0}, {7, 1}, {0.25, 0.25}}) {
    lienzo->moverBarraT(v, 3.0);
    EXPECT_EQ(lienzo->progresoTransicion(3.0), esperado) << v;
  }
  lienzo->soltarBarraT();
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(lienzo->escenaPrograma(), a) << "released short of the end: the old scene comes back";
  EXPECT_EQ(avisos.back(), a);

  lienzo->moverBarraT(1.0, 4.0);
  EXPECT_EQ(programa(4.0), (pruebas::Bgra8{255, 0, 0, 255}));
  EXPECT_FALSE(lienzo->enTransicion());
  EXPECT_EQ(lienzo->escenaPrograma(), b);
  const auto avisosFin = avisos.size();
  lienzo->soltarBarraT();
  EXPECT_EQ(avisos.size(), avisosFin) << "nothing left to release";
  EXPECT_EQ(lienzo->escenaPrograma(), b);
}

TEST_F(Estudio, FuentesConAudioDuranteUnaTransicion) {
  using pruebas::FuenteRegistroPrueba;
  auto comun = std::make_shared<FuenteRegistroPrueba>(Tamano{8, 8}, true);
  auto soloA = std::make_shared<FuenteRegistroPrueba>(Tamano{8, 8}, true);
  auto soloB = std::make_shared<FuenteRegistroPrueba>(Tamano{8, 8}, true);
  a->agregar(soloA);
  a->agregar(comun);
  b->agregar(comun);
  b->agregar(soloB);
  lienzo->cambiarEscena(a, nullptr, std::nullopt, 0.0);
  lienzo->cambiarEscena(b, espia("x"), 1.0, 1.0);
  EXPECT_EQ(lienzo->fuentesActivasConAudio(),
            (std::vector<std::shared_ptr<FuenteMedios>>{comun, soloB, soloA}));
  programa(2.5);
  EXPECT_EQ(lienzo->fuentesActivasConAudio(), (std::vector<std::shared_ptr<FuenteMedios>>{comun, soloB}));
}

TEST_F(Estudio, EscenaDeOtroTamanoSeAjustaCentrada) {
  struct Caso {
    Tamano escena;
    std::vector<std::pair<int, pruebas::Bgra8>> columnas;  // x → expected colour
  };
  const pruebas::Bgra8 rojo{0, 0, 255, 255}, negro{0, 0, 0, 255};
  const std::vector<Caso> casos{
      // Scaled by 2: fills the canvas (the outermost pixels are blended
      // with what lies outside, as any bilinear enlargement does).
      {{32, 18}, {{1, rojo}, {62, rojo}}},
      // Square: scale 1, centred between 14-pixel bands of background.
      {{36, 36}, {{13, negro}, {14, rojo}, {49, rojo}, {50, negro}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.escena.ancho);
    lienzo->cambiarEscena(escenaDeColor({1, 0, 0, 1}, c.escena), TransicionRender::crear<TransicionCorte>());
    const auto buffer = pruebas::renderBGRA(lienzo->imagenPrograma(0), 64, 36);
    for (const auto& [x, color] : c.columnas) {
      for (int y : {1, 17, 34}) EXPECT_EQ(pruebas::pixel(*buffer, x, y), color) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace travia
