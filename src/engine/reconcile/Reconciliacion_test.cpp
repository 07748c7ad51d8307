#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "audio/MezcladorAudio.h"
#include "audio/filters/FiltroAudioComposicion.h"
#include "engine/MotorTravia.h"
#include "engine/reconcile/Reconciliacion.h"
#include "foundation/Enumeracion.h"
#include "sources/FuenteCapturaBase.h"
#include "testing/Esperar.h"
#include "testing/engine/EntornoMotor.h"

namespace travia {
namespace {

using pruebas::EntornoMotor;

class Reconciliacion : public ::testing::Test {
 protected:
  void SetUp() override {
    e_.escribirColeccion(EntornoMotor::coleccionBasica());
    motor_ = e_.arrancar();
  }
  const DefinicionFuente& color() const { return motor_->coleccion().fuentes[0]; }
  const DefinicionFuente& tono() const { return motor_->coleccion().fuentes[1]; }
  const DefinicionEscena& escenaH() const { return motor_->coleccion().escenas[0]; }
  std::shared_ptr<EscenaRender> vivaH() const { return motor_->vivos().escenas.at(escenaH().id); }
  std::shared_ptr<CanalAudioMezcla> canalTono() const {
    return motor_->mezclador().canal(std::string_view(tono().id.texto()));
  }
  void cambiarFuente(std::size_t i, const std::function<void(DefinicionFuente&)>& cambio) {
    motor_->modificarColeccion([&](Coleccion& c) { cambio(c.fuentes[i]); });
  }

  EntornoMotor e_;
  std::shared_ptr<MotorTravia> motor_;
};

// A capture that finds its device's sound only once it runs, as a camera does.
class FuenteAudioTardio final : public FuenteCapturaBase {
 public:
  FuenteAudioTardio() : FuenteCapturaBase("audio_tardio", {}) {}
  bool tieneAudio() const override { return audio_.load(); }
  void encontrarAudio() {
    audio_.store(true);
    anunciarCambioAudio();
  }

 private:
  std::atomic<bool> audio_{false};
};

// Without the announcement the camera's sound never reached the mixer: the
// channel was only made when a new source had sound right after its start.
TEST(ReconciliacionAudioTardio, LaFuenteQueAnunciaAudioTrasArrancarRecibeSuCanal) {
  EntornoMotor e;
  auto coleccion = EntornoMotor::coleccionBasica();
  DefinicionFuente camara{.tipo = "audio_tardio", .nombre = "Cámara"};
  coleccion.fuentes.push_back(camara);
  e.escribirColeccion(coleccion);
  auto fuente = std::make_shared<FuenteAudioTardio>();
  DependenciasMotor dependencias;
  dependencias.fabrica = [&, otras = e.fabrica()](std::string_view tipo,
                                                    const DiccionarioAjustes& ajustes) -> std::shared_ptr<FuenteMedios> {
    if (tipo == "audio_tardio") return fuente;
    return otras(tipo, ajustes);
  };
  auto motor = e.arrancar(std::move(dependencias));
  const auto canal = [&] { return motor->mezclador().canal(std::string_view(camara.id.texto())); };
  EXPECT_EQ(canal(), nullptr);
  std::thread([&] { fuente->encontrarAudio(); }).join();
  ASSERT_TRUE(e.cola->esperarHasta([&] { return canal() != nullptr; }));
  EXPECT_EQ(canal()->nombre(), "Cámara");
}

// Catches a source rebuilt for a settings change (a playing file would start
// over, a camera would blink).
TEST_F(Reconciliacion, CambiarAjustesConservaLaFuenteViva) {
  const auto antes = motor_->fuenteViva(color().id);
  cambiarFuente(0, [](DefinicionFuente& d) { d.ajustes["color"] = ValorAjuste::color(0xFF00FF00); });
  EXPECT_EQ(motor_->fuenteViva(color().id), antes);
  EXPECT_EQ(antes->ajustes(), color().ajustes);
  EXPECT_EQ(e_.creadas().size(), 2U);
}

TEST_F(Reconciliacion, CambiarElTipoRecreaLaFuenteSalvoSiElTipoEsDesconocido) {
  const auto tonoAntes = std::dynamic_pointer_cast<pruebas::FuenteRegistroPrueba>(motor_->fuenteViva(tono().id));
  const auto itemAntes = vivaH()->elementos[1];
  const auto canalAntes = canalTono();
  ASSERT_NE(canalAntes, nullptr);

  // An unknown type leaves the old source running under its old type.
  cambiarFuente(1, [](DefinicionFuente& d) { d.tipo = "tipo_de_otra_version"; });
  EXPECT_EQ(motor_->fuenteViva(tono().id), tonoAntes);
  EXPECT_EQ(motor_->vivos().tiposCreados.at(tono().id), "tono_prueba");
  EXPECT_EQ(vivaH()->elementos[1], itemAntes);

  // Another known type replaces it: the old one stops and loses its channel,
  // and so do the items that showed it.
  cambiarFuente(1, [](DefinicionFuente& d) { d.tipo = "color_prueba"; });
  EXPECT_EQ(tonoAntes->llamadas().back(), "detener");
  EXPECT_NE(motor_->fuenteViva(tono().id), tonoAntes);
  EXPECT_EQ(canalTono(), nullptr);
  EXPECT_NE(vivaH()->elementos[1], itemAntes);
  EXPECT_EQ(vivaH()->elementos[1]->fuente, motor_->fuenteViva(tono().id));

  // Back to a type with sound: a new channel under the same id.
  cambiarFuente(1, [](DefinicionFuente& d) { d.tipo = "tono_prueba"; });
  ASSERT_NE(canalTono(), nullptr);
  EXPECT_NE(canalTono(), canalAntes);
}

TEST_F(Reconciliacion, LosValoresDelCanalSeTraducenDelDocumento) {
  struct Caso {
    double balance;
    std::int64_t monitoreo;
    float balanceCanal;
    ModoMonitoreoAudio modo;
  };
  const std::vector<Caso> casos{{-1, 0, 0.0F, ModoMonitoreoAudio::apagado},
                                {0, 1, 0.5F, ModoMonitoreoAudio::soloMonitor},
                                {1, 2, 1.0F, ModoMonitoreoAudio::monitorYSalida},
                                {0.5, 7, 0.75F, ModoMonitoreoAudio::monitorYSalida},
                                {-0.5, -3, 0.25F, ModoMonitoreoAudio::apagado}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.balance);
    cambiarFuente(1, [&](DefinicionFuente& d) {
      d.balance = caso.balance;
      d.monitoreo = caso.monitoreo;
      d.volumenDB = -12;
      d.silenciado = true;
      d.desfaseMs = 40;
      d.nombre = "Tono " + std::to_string(caso.monitoreo);
    });
    const auto canal = canalTono();
    EXPECT_FLOAT_EQ(canal->balance(), caso.balanceCanal);
    EXPECT_EQ(canal->monitoreo(), caso.modo);
    EXPECT_FLOAT_EQ(canal->volumenDB(), -12.0F);
    EXPECT_TRUE(canal->silenciado());
    EXPECT_DOUBLE_EQ(canal->desfaseSincronizacionMs(), 40.0);
    EXPECT_EQ(canal->nombre(), tono().nombre);
  }
}

// Filters of unknown types stay in the document and are skipped live; a known
// one runs on the channel and keeps its object while it is edited.
TEST_F(Reconciliacion, FiltrosDesconocidosSeConservanYSeSaltan) {
  const DefinicionFiltro ganancia{.tipo = "gain_filter", .nombre = "Más", .ajustes = {{"db", ValorAjuste::numero(6)}}};
  const DefinicionFiltro raro{.tipo = "filtro_de_otra_version", .nombre = "Raro"};
  cambiarFuente(1, [&](DefinicionFuente& d) { d.filtros = {raro, ganancia}; });
  auto filtros = canalTono()->filtros();
  ASSERT_EQ(filtros->size(), 1U);
  const auto vivo = (*filtros)[0];
  EXPECT_EQ(vivo->nombre(), "Más");
  EXPECT_EQ(vivo->ajustes().at("db"), ValorAjuste::numero(6));

  cambiarFuente(1, [&](DefinicionFuente& d) { d.filtros[1].activo = false; });
  EXPECT_EQ((*canalTono()->filtros())[0], vivo);
  EXPECT_FALSE(vivo->activo());

  motor_->guardarYa();
  EXPECT_EQ(Coleccion::cargar().fuentes[1].filtros.size(), 2U);
}

// Catches a LUT filter whose file cannot be read staying silent without a window, and one told again
// at every slider move.
TEST_F(Reconciliacion, UnFiltroLUTConArchivoDanadoLoAvisaComoLasFuentes) {
  std::vector<std::pair<Uuid, std::string>> avisos;
  const auto conexion =
      motor_->avisosFuentes().conectar([&](const Uuid& id, const std::string& t) { avisos.emplace_back(id, t); });
  struct Caso {
    const char* nombre;
    const char* archivo;
    std::string contenido;
    std::string error;
  };
  const Caso casos[] = {
      {"a damaged .cube", "danada.cube", "LUT_3D_SIZE 2\n0 0 0\n", "Archivo .cube inválido"},
      {"a damaged PNG", "danada.png", "\x89PNG\r\n\x1a\n no es una imagen", "No se pudo leer la imagen LUT"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    avisos.clear();
    const auto ruta = e_.carpeta() / c.archivo;
    std::ofstream(ruta, std::ios::binary) << c.contenido;
    const DefinicionFiltro lut{
        .tipo = "clut_filter", .nombre = "Grado", .ajustes = {{"image_path", ValorAjuste::texto(ruta.string())}}};
    cambiarFuente(0, [&](DefinicionFuente& d) { d.filtros = {lut}; });
    e_.cola->ejecutarPendientes();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].first, color().id);
    EXPECT_NE(avisos[0].second.find("Filtro «Grado»: " + c.error), std::string::npos) << avisos[0].second;
    EXPECT_NE(avisos[0].second.find(c.archivo), std::string::npos) << avisos[0].second;

    cambiarFuente(0, [&](DefinicionFuente& d) { d.filtros[0].ajustes["clut_amount"] = ValorAjuste::numero(0.5); });
    e_.cola->ejecutarPendientes();
    EXPECT_EQ(avisos.size(), 1u) << "the same file, the same failure";
    cambiarFuente(0, [&](DefinicionFuente& d) { d.filtros.clear(); });
  }
}

// Order moves keep the live items; nested scenes are shown, a scene never
// inside itself; removed sources stop and lose their channel.
TEST_F(Reconciliacion, ElementosEscenasAnidadasYFuentesQuitadas) {
  const auto items = vivaH()->elementos;
  motor_->modificarColeccion([](Coleccion& c) { std::swap(c.escenas[0].elementos[0], c.escenas[0].elementos[1]); });
  ASSERT_EQ(vivaH()->elementos.size(), 2U);
  EXPECT_EQ(vivaH()->elementos[0], items[1]);
  EXPECT_EQ(vivaH()->elementos[1], items[0]);

  const auto vertical = motor_->coleccion().escenas[1].id;
  motor_->modificarColeccion([&](Coleccion& c) {
    c.escenas[0].elementos.push_back({.fuente = vertical, .posicion = {10, 20}});
    c.escenas[0].elementos.push_back({.fuente = c.escenas[0].id});
  });
  ASSERT_EQ(vivaH()->elementos.size(), 3U);
  EXPECT_EQ(vivaH()->elementos[2]->fuente, motor_->vivos().escenas.at(vertical));
  EXPECT_EQ(vivaH()->elementos[2]->posicion, (Punto{10, 20}));
  EXPECT_EQ(vivaH()->elementos[2]->nombre, "Escena vertical");

  const auto tonoVivo = std::dynamic_pointer_cast<pruebas::FuenteRegistroPrueba>(motor_->fuenteViva(tono().id));
  const auto idTono = tono().id;
  motor_->modificarColeccion([&](Coleccion& c) { c.fuentes.erase(c.fuentes.begin() + 1); });
  EXPECT_EQ(motor_->fuenteViva(idTono), nullptr);
  EXPECT_EQ(tonoVivo->llamadas().back(), "detener");
  EXPECT_EQ(motor_->mezclador().canal(std::string_view(idTono.texto())), nullptr);
  EXPECT_EQ(vivaH()->elementos.size(), 2U);  // its element has nothing to show
  EXPECT_EQ(motor_->coleccion().escenas[0].elementos.size(), 4U);
}

TEST_F(Reconciliacion, LasPropiedadesDelElementoLlegaAlItem) {
  motor_->modificarColeccion([](Coleccion& c) {
    auto& el = c.escenas[0].elementos[0];
    el.rotacion = 90;
    el.escala = {2, -1};
    el.recorte = {1.9, -2.7, 3e30, 0};
    el.bloqueado = true;
    el.visible = false;
  });
  const auto& item = *vivaH()->elementos[0];
  EXPECT_EQ(item.rotacion, 90);
  EXPECT_EQ(item.escala, (Tamano{2, -1}));
  EXPECT_EQ(item.recorte, (RecorteElemento{1, -2, std::numeric_limits<int>::max(), 0}));
  EXPECT_TRUE(item.bloqueado);
  EXPECT_FALSE(item.visible);
}

// The program scene follows escenaActual, except toward a scene that is gone
// and in studio mode.
TEST_F(Reconciliacion, LaEscenaDeProgramaSigueAEscenaActual) {
  const auto clave = std::string(textoDe(Orientacion::horizontal));
  const DefinicionEscena otra{.nombre = "Otra", .lienzo = Orientacion::horizontal};
  motor_->modificarColeccion([&](Coleccion& c) {
    c.escenas.push_back(otra);
    c.escenaActual[clave] = otra.id;
  });
  const auto& lienzo = motor_->compositor().horizontal;
  EXPECT_EQ(lienzo->escenaPrograma(), motor_->vivos().escenas.at(otra.id));

  motor_->modificarColeccion([&](Coleccion& c) { c.escenaActual[clave] = Uuid::nuevo(); });
  EXPECT_EQ(lienzo->escenaPrograma(), motor_->vivos().escenas.at(otra.id));

  lienzo->establecerModoEstudio(true);
  motor_->modificarColeccion([&](Coleccion& c) { c.escenaActual[clave] = c.escenas[0].id; });
  EXPECT_EQ(lienzo->escenaPrograma(), motor_->vivos().escenas.at(otra.id));
}

// A saved show whose scenes reach back to themselves through any path: the nestings that would close the
// loop get no live item (the first in document order is kept), each pair is told once, and the document
// keeps what the operator wrote. A nesting without a loop, even one reached twice, stays.
TEST(ReconciliacionAnidamientos, LosQueVuelvenAUnaEscenaSeRechazanAlCargar) {
  struct Caso {
    const char* nombre;
    std::vector<std::vector<int>> anidadas;  // per scene, the scenes it shows, by index
    std::vector<std::size_t> vivos;          // live items per scene
    std::vector<std::string> avisos;
  };
  const Caso casos[] = {
      {"dentro de sí misma", {{0}}, {0}, {"La escena «E0» no puede mostrarse dentro de sí misma."}},
      {"dos que se contienen ocho veces",
       {std::vector(8, 1), std::vector(8, 0)},
       {8, 0},
       {"La escena «E1» no muestra «E0», que ya la contiene."}},
      {"tres en círculo", {{1}, {2}, {0}}, {1, 1, 0}, {"La escena «E2» no muestra «E0», que ya la contiene."}},
      {"rombo sin círculo", {{1, 2}, {3}, {3}, {}}, {2, 1, 1, 0}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EntornoMotor e;
    Coleccion coleccion;
    for (std::size_t i = 0; i < c.anidadas.size(); ++i)
      coleccion.escenas.push_back({.nombre = "E" + std::to_string(i)});
    for (std::size_t i = 0; i < c.anidadas.size(); ++i) {
      for (const int n : c.anidadas[i]) coleccion.escenas[i].elementos.push_back({.fuente = coleccion.escenas[n].id});
    }
    coleccion.escenaActual = {{"Horizontal", coleccion.escenas[0].id}};
    e.escribirColeccion(coleccion);
    const auto motor = e.arrancar();
    for (std::size_t i = 0; i < c.vivos.size(); ++i) {
      EXPECT_EQ(motor->vivos().escenas.at(coleccion.escenas[i].id)->elementos.size(), c.vivos[i]) << "E" << i;
    }
    const std::string aviso = motor->aviso().value_or("");
    for (const auto& a : c.avisos) EXPECT_NE(aviso.find(a), std::string::npos) << aviso;
    if (c.avisos.empty()) {
      EXPECT_EQ(aviso, "");
    }
    EXPECT_EQ(motor->coleccion(), coleccion) << "the document keeps every element";

    std::vector<std::string> despues;
    const auto conexion = motor->avisosMostrados().conectar([&](const std::string& t) { despues.push_back(t); });
    motor->renombrarEscena(coleccion.escenas[0].id, "Otra");
    EXPECT_TRUE(despues.empty()) << "told once: " << despues.front();
  }
}

// Catches a scene nested too deep that the render thread blanks without a word: the canvas raises a flag,
// the engine's beat names the scene once.
TEST(ReconciliacionAnidamientos, UnaCadenaDemasiadoProfundaSeAvisaUnaVezNombrandoLaEscena) {
  EntornoMotor e;
  Coleccion coleccion;
  for (int i = 0; i < 10; ++i) coleccion.escenas.push_back({.nombre = "E" + std::to_string(i)});
  for (std::size_t i = 0; i + 1 < coleccion.escenas.size(); ++i)
    coleccion.escenas[i].elementos.push_back({.fuente = coleccion.escenas[i + 1].id});
  coleccion.escenaActual = {{"Horizontal", coleccion.escenas[0].id}};
  e.escribirColeccion(coleccion);
  const auto motor = e.arrancar();
  std::vector<std::string> avisos;
  const auto conexion = motor->avisosMostrados().conectar([&](const std::string& t) { avisos.push_back(t); });
  // Beats until a frame of the running canvas has been drawn and looked at, bounded in real time.
  ASSERT_TRUE(pruebas::esperarQue(
      [&] {
        e.cola->avanzar(0.5);
        return !avisos.empty();
      },
      std::chrono::seconds(20)));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("«E8»"), std::string::npos) << avisos[0];
  // More frames cut the same scene; it is not told again.
  const auto cuadros = motor->compositor().horizontal->estadisticas().cuadrosRenderizados;
  ASSERT_TRUE(pruebas::esperarQue(
      [&] {
        e.cola->avanzar(0.5);
        return motor->compositor().horizontal->estadisticas().cuadrosRenderizados > cuadros + 2;
      },
      std::chrono::seconds(20)));
  e.cola->avanzar(0.5);
  EXPECT_EQ(avisos.size(), 1u) << avisos.back();
}

// A pass and the lookups of the live objects belong to the thread (or queue)
// that first used them: the render threads read the scene graph a pass
// builds, so a pass from any other thread stops a debug build at once.
TEST(ReconciliacionMuerte, UnaPasadaOUnaBusquedaFueraDeSuSecuenciaDetienenElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Compositor compositor(MotorGraficoComposicion::compartido(), FormatoVideo{64, 36, 30}, FormatoVideo{36, 64, 30});
  const auto mezclador = MezcladorAudio::crear();
  Reconciliador reconciliador(compositor, *mezclador, {}, {}, {});
  const Coleccion coleccion = EntornoMotor::coleccionBasica();
  const Perfil perfil = EntornoMotor::perfilPequeno();
  reconciliador.reconciliar(coleccion, perfil);  // this thread is now the reconciler's main thread
  const ObjetosVivos& vivos = reconciliador.vivos();
  const Uuid escena = coleccion.escenas[0].id;
  ASSERT_NE(vivos.escena(escena), nullptr);
  const std::pair<const char*, std::function<void()>> operaciones[] = {
      {"Reconciliacion\\.cpp", [&] { reconciliador.reconciliar(coleccion, perfil); }},
      {"Reconciliacion\\.cpp", [&] { static_cast<void>(reconciliador.vivos()); }},
      {"ObjetosVivos\\.cpp", [&] { static_cast<void>(vivos.escena(escena)); }},
      {"ObjetosVivos\\.cpp", [&] { static_cast<void>(vivos.elemento(coleccion.escenas[0].elementos[0].id)); }},
  };
  for (const auto& [archivo, operacion] : operaciones) {
    SCOPED_TRACE(archivo);
    operacion();  // on its own thread: fine
    EXPECT_DEATH(std::thread(operacion).join(),
                 std::string(archivo) + ":[0-9]+: contrato de hilo incumplido: «principal_»");
  }
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia
