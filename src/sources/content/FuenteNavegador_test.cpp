#include "sources/content/FuenteNavegador.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <future>
#include <set>

#include "foundation/Idioma.h"
#include "sources/CatalogoFuentes.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/web/EntornoWebPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using V = ValorAjuste;

// Before main(): the engine has to be ready before any test makes the Qt application.
const bool kPreparado = (pruebas::prepararWebPrueba(), true);

void escribir(const std::filesystem::path& ruta, const std::string& texto) { std::ofstream(ruta) << texto; }

// Counts its own loads in window.name, which lives as long as the view does;
// a red box at the top left, a box that moves each frame, transparent elsewhere.
constexpr char kPagina[] = R"html(<!doctype html><html><body>
<div style="position:absolute;left:0;top:0;width:100px;height:50px;background:#e01010"></div>
<div id="m" style="position:absolute;left:0;top:100px;width:20px;height:20px;background:#10e010"></div>
<script>
window.name = String(Number(window.name || 0) + 1);
let x = 0;
function paso() { x = (x + 3) % 280; document.getElementById('m').style.left = x + 'px'; requestAnimationFrame(paso); }
requestAnimationFrame(paso);
</script></body></html>)html";

class FuenteNavegadorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kPreparado);
    if (!pruebas::asegurarAplicacionWeb()) GTEST_SKIP() << "the Qt application lives on another thread";
    cola_ = pruebas::ColaPrincipalQtPrueba::instalar();
    escribir(carpeta.ruta() / "a.html", kPagina);
  }
  void TearDown() override {
    fuente.reset();
    if (cola_) cola_->retirar();
  }

  DiccionarioAjustes local(const std::string& archivo = "a.html") {
    return {{"archivo_local", V::booleano(true)},
            {"archivo", V::texto((carpeta.ruta() / archivo).string())},
            {"ancho", V::numero(320)},
            {"alto", V::numero(240)}};
  }

  void crear(const DiccionarioAjustes& ajustes) {
    fuente = std::dynamic_pointer_cast<FuenteNavegador>(CatalogoFuentes::crearFuente("navegador", ajustes));
    ASSERT_TRUE(fuente);
    fuente->establecerAlCambiarAviso([this](const std::optional<std::string>& a) { avisos.push_back(a); });
  }

  std::string evaluar(const std::string& script) {
    // Shared with the callback, which may still come after a wait that gave up.
    auto r = std::make_shared<std::optional<std::string>>();
    fuente->ejecutarJavaScript(script, [r](std::string s) { *r = std::move(s); });
    EXPECT_TRUE(pruebas::bombearQtHasta([&] { return r->has_value(); }, 30s)) << script;
    return r->value_or("");
  }

  // Waits for the page to have loaded `n` times in its view.
  bool cargada(int n) {
    return pruebas::bombearQtHasta([&] { return evaluar("window.name") == "\"" + std::to_string(n) + "\""; }, 30s);
  }

  // The published picture, drawn; null when there is none.
  std::shared_ptr<plataforma::BufferPixeles> imagen() {
    auto i = fuente->imagenActual();
    if (!i) return nullptr;
    const auto t = fuente->tamanoNativo();
    return pruebas::renderBGRA(*i, static_cast<int>(t.ancho), static_cast<int>(t.alto));
  }
  // The pixel at (x, fila), row 0 at the top.
  static pruebas::Bgra8 en(const plataforma::BufferPixeles& b, int x, int fila) {
    return pruebas::pixel(b, x, b.alto() - 1 - fila);
  }
  bool conContenido() {
    return pruebas::bombearQtHasta(
        [&] {
          auto b = imagen();
          return b && en(*b, 10, 10)[2] > 200;
        },
        30s);
  }
  // Waits until `n` more snapshots have been published.
  bool capturasMas(std::uint64_t n) {
    const auto antes = fuente->capturas();
    return pruebas::bombearQtHasta([&] { return fuente->capturas() >= antes + n; }, 30s);
  }

  pruebas::CarpetaTemporal carpeta{"travia-navegador"};
  std::shared_ptr<FuenteNavegador> fuente;
  std::vector<std::optional<std::string>> avisos;

 private:
  std::shared_ptr<pruebas::ColaPrincipalQtPrueba> cola_;
};

TEST_F(FuenteNavegadorTest, LaPaginaLocalSeCapturaASuTamanoConAlfaYMovimiento) {
  crear(local());
  EXPECT_EQ(fuente->tamanoNativo(), (Tamano{320, 240}));
  EXPECT_FALSE(fuente->tieneAudio());
  ASSERT_TRUE(conContenido());
  auto b = imagen();
  ASSERT_TRUE(b);
  EXPECT_EQ(fuente->tamanoNativo(), (Tamano{320, 240}));
  EXPECT_EQ(en(*b, 10, 10)[3], 255);
  EXPECT_EQ(en(*b, 300, 200), (pruebas::Bgra8{0, 0, 0, 0}));  // the default style sheet keeps the page clear

  std::set<int> posiciones;
  ASSERT_TRUE(pruebas::bombearQtHasta(
      [&] {
        if (auto c = imagen()) {
          for (int x = 0; x < c->ancho(); ++x)
            if (en(*c, x, 110)[1] > 200) {
              posiciones.insert(x);
              break;
            }
        }
        return posiciones.size() >= 3;
      },
      30s));
  EXPECT_GT(fuente->fpsMedido(), 0);
}

TEST_F(FuenteNavegadorTest, ElTamanoEsAlMenosUnPixel) {
  for (double lado : {0.0, -5.0}) {
    auto ajustes = local();
    ajustes["ancho"] = V::numero(lado);
    crear(ajustes);
    EXPECT_EQ(fuente->tamanoNativo(), (Tamano{1, 240}));
    ASSERT_TRUE(capturasMas(1));
    EXPECT_EQ(fuente->tamanoNativo(), (Tamano{1, 240}));
  }
}

TEST_F(FuenteNavegadorTest, LaHojaDeEstiloLlegaIntactaALaPagina) {
  const std::string css = "body { background: rgba(0, 0, 255, 1) }\n/* \"'\\ */\n</style><script>window.roto = 1</script>";
  auto ajustes = local();
  ajustes["css"] = V::texto(css);
  crear(ajustes);
  ASSERT_TRUE(cargada(1));
  EXPECT_EQ(evaluar("document.getElementById('quelmara-css').textContent"), nlohmann::json(css).dump());
  EXPECT_EQ(evaluar("[document.querySelectorAll('style').length, document.querySelectorAll('script').length, "
                    "window.roto === undefined]"),
            "[1,1,true]");
  ASSERT_TRUE(pruebas::bombearQtHasta(
      [&] {
        auto b = imagen();
        return b && en(*b, 300, 200) == pruebas::Bgra8{255, 0, 0, 255};
      },
      30s));

  // An empty style sheet adds nothing: the page keeps the engine's own white.
  fuente->modificarAjustes([](DiccionarioAjustes& a) { a["css"] = V::texto(""); });
  ASSERT_TRUE(cargada(1));
  EXPECT_EQ(evaluar("document.querySelectorAll('style').length"), "0");
}

TEST_F(FuenteNavegadorTest, LosCambiosDeAjustesRecarganOReconstruyenSegunHaceFalta) {
  crear(local());
  ASSERT_TRUE(cargada(1));
  // Only the rate: same page, snapshots go on.
  fuente->modificarAjustes([](DiccionarioAjustes& a) {
    a["fps_personalizado"] = V::booleano(true);
    a["fps"] = V::numero(60);
  });
  ASSERT_TRUE(capturasMas(5));
  EXPECT_EQ(evaluar("window.name"), "\"1\"");
  // Another file: loaded into the same view.
  escribir(carpeta.ruta() / "b.html", std::string(kPagina));
  fuente->modificarAjustes([&](DiccionarioAjustes& a) { a["archivo"] = V::texto((carpeta.ruta() / "b.html").string()); });
  ASSERT_TRUE(cargada(2));
  // The size: a new view at the new size.
  fuente->modificarAjustes([](DiccionarioAjustes& a) { a["ancho"] = V::numero(200); });
  ASSERT_TRUE(cargada(1));
  EXPECT_EQ(fuente->tamanoNativo(), (Tamano{200, 240}));
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return imagen() && imagen()->ancho() == 200; }, 30s));
  // The action button's reload.
  fuente->recargar(true);
  ASSERT_TRUE(cargada(2));
}

TEST_F(FuenteNavegadorTest, DetenerEIniciarSiguenSusAjustes) {
  auto ajustes = local();
  crear(ajustes);
  fuente->iniciar();
  ASSERT_TRUE(conContenido());
  // Kept alive: snapshots go on while stopped, and starting does not reload.
  fuente->detener();
  ASSERT_TRUE(capturasMas(3));
  fuente->iniciar();
  ASSERT_TRUE(capturasMas(3));
  EXPECT_EQ(evaluar("window.name"), "\"1\"");

  fuente->modificarAjustes([](DiccionarioAjustes& a) { a["actualizar_al_activar"] = V::booleano(true); });
  fuente->iniciar();
  ASSERT_TRUE(cargada(2));

  fuente->modificarAjustes([](DiccionarioAjustes& a) { a["apagar_no_visible"] = V::booleano(true); });
  fuente->detener();
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return !fuente->imagenActual(); }, 30s));
  const auto detenida = fuente->capturas();
  bool respuesta = false;
  fuente->ejecutarJavaScript("1", [&](std::string) { respuesta = true; });
  pruebas::bombearQtHasta([] { return false; }, 300ms);
  EXPECT_FALSE(respuesta);  // no page is left to run it
  EXPECT_EQ(fuente->capturas(), detenida);
  fuente->iniciar();
  ASSERT_TRUE(cargada(1));
  ASSERT_TRUE(conContenido());
}

TEST_F(FuenteNavegadorTest, LosAvisosDicenQueFallaYUnaCargaLosBorra) {
  const pruebas::PuertoCerrado puertoCerrado;
  const auto cerrado = "127.0.0.1:" + std::to_string(puertoCerrado.puerto()) + "/";
  struct Caso {
    DiccionarioAjustes ajustes;
    std::string aviso;
  };
  for (const auto& c : std::vector<Caso>{
           {{{"archivo_local", V::booleano(true)}, {"archivo", V::texto("  ")}}, T("Elige un archivo HTML en Propiedades.")},
           {{{"archivo_local", V::booleano(true)}, {"archivo", V::texto((carpeta.ruta() / "no.html").string())}},
            T("No se encontró el archivo «{0}».", "no.html")},
           {{{"url", V::texto(" \t ")}}, T("Escribe una URL en Propiedades.")},
           {{{"url", V::texto("http://" + cerrado)}},
            T("¡No se pudo cargar esa página! Asegúrate de que la dirección es correcta. ({0})",
              "net::ERR_CONNECTION_REFUSED")},
       }) {
    SCOPED_TRACE(c.aviso);
    crear(c.ajustes);
    ASSERT_TRUE(pruebas::bombearQtHasta([&] { return fuente->aviso().has_value(); }, 30s));
    EXPECT_EQ(fuente->aviso(), c.aviso);
    // The same source, now with a page that loads.
    fuente->establecerAjustes(local());
    ASSERT_TRUE(pruebas::bombearQtHasta([&] { return !fuente->aviso().has_value(); }, 30s));
  }
}

TEST_F(FuenteNavegadorTest, UnaPaginaCaidaSeVuelveACargar) {
  crear(local());
  ASSERT_TRUE(cargada(1));
  avisos.clear();
  ASSERT_GT(pruebas::matarProcesosPagina(), 0);
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return avisos.size() >= 2 && !avisos.back(); }, 30s));
  EXPECT_EQ(avisos.front(), T("La página se cerró inesperadamente; se vuelve a cargar."));
  ASSERT_TRUE(conContenido());
}

TEST_F(FuenteNavegadorTest, UnaPaginaQueNuncaCargaNoBloqueaElRender) {
  pruebas::EscuchaMudaPrueba muda;
  ASSERT_TRUE(muda.valida());
  crear(local());
  ASSERT_TRUE(conContenido());
  fuente->modificarAjustes([&](DiccionarioAjustes& a) {
    a["archivo_local"] = V::booleano(false);
    a["url"] = V::texto(muda.direccion());
  });
  pruebas::bombearQtHasta([] { return false; }, 200ms);
  // The main thread pumps nothing now; the render thread must not need it.
  auto render = std::async(std::launch::async, [f = fuente] {
    int vistas = 0;
    for (int i = 0; i < 100; ++i) vistas += f->imagenActual().has_value() ? 1 : 0;
    return vistas;
  });
  ASSERT_EQ(render.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(render.get(), 100);  // the last picture stays meanwhile
  EXPECT_TRUE(capturasMas(3));
  EXPECT_FALSE(fuente->aviso().has_value());
}

// Without a window the main queue is no Qt loop: the source says so and shows nothing.
TEST(FuenteNavegador, SinElBucleDeQtElAvisoDiceElPorque) {
  auto bucle = std::make_shared<plataforma::BucleAsioPrincipal>();
  auto anterior = plataforma::ColaPrincipal::instalar(bucle);
  bucle->iniciarHilo();
  auto fuente = FuenteNavegador::crear("navegador", {{"url", V::texto("about:blank")}});
  plataforma::ColaPrincipal::sync([] {});
  EXPECT_EQ(fuente->aviso(), T("Las páginas web solo se muestran con la ventana de la aplicación abierta."));
  EXPECT_FALSE(fuente->imagenActual());
  fuente.reset();
  plataforma::ColaPrincipal::instalar(anterior);
  bucle->detener();
}

}  // namespace
}  // namespace travia
