#include "platform/screen/FlujoPantalla.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "testing/screen/ServidorXPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
using pruebas::ClienteVentanasPrueba;
using pruebas::ServidorXPrueba;

// Collects what a stream delivers; waits are bounded, never paced by sleeps.
struct Recogida {
  std::mutex m;
  std::condition_variable cv;
  std::deque<FotogramaPantalla> fotogramas;
  int inactivos = 0;
  std::vector<ErrorPantalla> paradas;
  bool prohibido = false;
  bool violado = false;

  FlujoPantalla::AlFotograma alFotograma() {
    return [this](const FotogramaPantalla& f) {
      std::lock_guard l(m);
      if (prohibido) violado = true;
      if (f.estado == EstadoFotograma::inactivo) {
        ++inactivos;
      } else {
        fotogramas.push_back(f);
        if (fotogramas.size() > 3) fotogramas.pop_front();  // give buffers back to the pool
      }
      cv.notify_all();
    };
  }
  FlujoPantalla::AlDetenerse alDetenerse() {
    return [this](ErrorPantalla e) {
      std::lock_guard l(m);
      paradas.push_back(e);
      cv.notify_all();
    };
  }
  // The first complete frame for which `cumple` holds, waiting at most 10 s.
  std::optional<FotogramaPantalla> esperar(const std::function<bool(const FotogramaPantalla&)>& cumple) {
    std::unique_lock l(m);
    std::optional<FotogramaPantalla> hallado;
    cv.wait_for(l, 10s, [&] {
      for (auto& f : fotogramas) {
        if (cumple(f)) hallado = f;
      }
      fotogramas.clear();
      return hallado.has_value();
    });
    return hallado;
  }
  void vaciar() {
    std::lock_guard l(m);
    fotogramas.clear();
    inactivos = 0;
  }
};

std::uint32_t pixel(const FotogramaPantalla& f, int x, int y) {
  std::uint32_t p = 0;
  std::memcpy(
      &p, f.buffer->plano(0) + static_cast<std::size_t>(y) * f.buffer->paso(0) + 4 * static_cast<std::size_t>(x), 4);
  return p;
}
// BGRA bytes read as a little-endian word: 0xAARRGGBB.
constexpr std::uint32_t opaco(std::uint32_t rgb) { return 0xFF000000u | rgb; }

ConfiguracionCaptura sinCursor(int w = 0, int h = 0) {
  ConfiguracionCaptura c;
  c.ancho = w;
  c.alto = h;
  c.cursor = false;
  c.intervaloValor = 1000;
  c.intervaloEscala = 120000;
  return c;
}

struct Escenario {
  ServidorXPrueba x;
  ClienteVentanasPrueba cliente;
};

std::optional<Escenario> montar(int ancho = 1280, int alto = 720) {
  auto x = ServidorXPrueba::iniciar(ancho, alto);
  if (!x) return std::nullopt;
  auto cliente = ClienteVentanasPrueba::iniciar(x->display());
  if (!cliente) return std::nullopt;
  Escenario e{std::move(*x), std::move(*cliente)};
  return e;
}

// Pixels land where the windows are, through the zero-copy path (rows on the
// buffers' alignment) and through the copying one (a width that is not).
TEST(FlujoPantalla, PantallaEntregaLosPixelesDeLasVentanas) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->cliente.orden("fondo 202020"));
  ASSERT_NE(e->cliente.crear("roja", 100, 50, 200, 100, 0xff0000), 0u);
  ASSERT_NE(e->cliente.crear("verde", 400, 300, 64, 64, 0x00ff00), 0u);
  struct Caso {
    int x, y, w, h;
  };
  for (Caso caso : {Caso{0, 0, 1280, 720}, Caso{90, 40, 1000, 500}}) {
    SCOPED_TRACE(caso.w);
    Recogida r;
    FiltroContenido filtro;
    filtro.x = caso.x;
    filtro.y = caso.y;
    filtro.ancho = caso.w;
    filtro.alto = caso.h;
    auto flujo = FlujoPantalla::crear(filtro, sinCursor(), r.alFotograma(), r.alDetenerse());
    ASSERT_TRUE(flujo->iniciar());
    auto f = r.esperar([](const auto&) { return true; });
    ASSERT_TRUE(f);
    ASSERT_EQ(f->buffer->ancho(), caso.w);
    ASSERT_EQ(f->buffer->alto(), caso.h);
    EXPECT_TRUE(f->opaco);
    EXPECT_EQ(pixel(*f, 100 - caso.x, 50 - caso.y), opaco(0xff0000));
    EXPECT_EQ(pixel(*f, 299 - caso.x, 149 - caso.y), opaco(0xff0000));
    EXPECT_EQ(pixel(*f, 300 - caso.x, 150 - caso.y), opaco(0x202020));
    EXPECT_EQ(pixel(*f, 463 - caso.x, 363 - caso.y), opaco(0x00ff00));
    EXPECT_EQ(pixel(*f, 464 - caso.x, 300 - caso.y), opaco(0x202020));
    flujo->detener();
  }
}

// Unchanged screens give idle frames without a buffer; a change gives a
// complete frame again.
TEST(FlujoPantalla, SinDanoLosFotogramasSonInactivos) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_NE(e->cliente.crear("v", 10, 10, 100, 100, 0x0000ff), 0u);
  Recogida r;
  FiltroContenido filtro;
  filtro.ancho = 1280;
  filtro.alto = 720;
  auto flujo = FlujoPantalla::crear(filtro, sinCursor(), r.alFotograma(), r.alDetenerse());
  ASSERT_TRUE(flujo->iniciar());
  ASSERT_TRUE(r.esperar([](const auto&) { return true; }));
  {
    std::unique_lock l(r.m);
    ASSERT_TRUE(r.cv.wait_for(l, 10s, [&] { return r.inactivos >= 5; }));
    r.fotogramas.clear();
  }
  ASSERT_TRUE(e->cliente.orden("color v ffff00"));
  auto f = r.esperar([](const auto& g) { return pixel(g, 50, 50) == opaco(0xffff00); });
  ASSERT_TRUE(f) << "a damaged screen must be grabbed again";
}

// The pointer is drawn where it is, and a move alone makes a new frame.
TEST(FlujoPantalla, ElCursorSeDibujaEnSuPosicion) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->cliente.orden("fondo 000000"));
  ASSERT_TRUE(e->cliente.orden("puntero 300 200"));
  Recogida r;
  FiltroContenido filtro;
  filtro.ancho = 1280;
  filtro.alto = 720;
  auto config = sinCursor();
  config.cursor = true;
  auto flujo = FlujoPantalla::crear(filtro, config, r.alFotograma(), r.alDetenerse());
  ASSERT_TRUE(flujo->iniciar());
  // Where non-black pixels are: all of them within a cursor's reach of the pointer.
  auto caja = [](const FotogramaPantalla& f, int& x0, int& y0, int& x1, int& y1) {
    x0 = y0 = 1 << 20;
    x1 = y1 = -1;
    for (int y = 0; y < f.buffer->alto(); ++y) {
      for (int x = 0; x < f.buffer->ancho(); ++x) {
        if ((pixel(f, x, y) & 0xFFFFFFu) != 0) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
      }
    }
    return x1 >= 0;
  };
  int x0, y0, x1, y1;
  auto f = r.esperar([](const auto&) { return true; });
  ASSERT_TRUE(f);
  ASSERT_TRUE(caja(*f, x0, y0, x1, y1)) << "the cursor must be drawn";
  EXPECT_LE(x1 - x0, 64);
  EXPECT_TRUE(x0 <= 300 && 300 <= x1 + 32 && x0 >= 300 - 64) << x0 << ".." << x1;
  EXPECT_TRUE(y0 <= 200 && 200 <= y1 + 32 && y0 >= 200 - 64) << y0 << ".." << y1;
  ASSERT_TRUE(e->cliente.orden("puntero 900 600"));
  f = r.esperar([&](const auto& g) { return caja(g, x0, y0, x1, y1) && x0 > 800; });
  ASSERT_TRUE(f) << "a pointer move must produce a frame with the cursor moved";
  EXPECT_TRUE(y0 >= 600 - 64 && y0 <= 600);
}

// A covered window is captured with its own content; a resize reaches the
// frames; its destruction ends the stream once, with the reason.
TEST(FlujoPantalla, VentanaCubiertaConSuContenidoYSuDestruccion) {
  auto e = montar();
  ASSERT_TRUE(e);
  const auto azul = e->cliente.crear("azul", 100, 100, 160, 120, 0x0000ff, "Azul");
  ASSERT_NE(azul, 0u);
  ASSERT_NE(e->cliente.crear("tapa", 50, 50, 500, 500, 0xffff00, "Tapa"), 0u);
  Recogida r;
  FiltroContenido filtro;
  filtro.modo = ModoFlujoPantalla::ventana;
  filtro.ventana = azul;
  auto flujo = FlujoPantalla::crear(filtro, sinCursor(160, 120), r.alFotograma(), r.alDetenerse());
  ASSERT_TRUE(flujo->iniciar());
  auto f = r.esperar([](const auto& g) { return pixel(g, 80, 60) == opaco(0x0000ff); });
  ASSERT_TRUE(f) << "the covered window's own pixels";
  EXPECT_EQ(pixel(*f, 0, 0), opaco(0x0000ff));
  EXPECT_EQ(pixel(*f, 159, 119), opaco(0x0000ff));
  EXPECT_EQ(f->contenidoAncho, 160);
  EXPECT_EQ(f->escalaContenido, 1.0);

  // Twice as large: scaled down into the configured output, content size reported.
  ASSERT_TRUE(e->cliente.orden("tamano azul 320 240"));
  ASSERT_TRUE(e->cliente.orden("color azul 00ffff"));
  f = r.esperar([](const auto& g) { return g.contenidoAncho == 320 && pixel(g, 80, 60) == opaco(0x00ffff); });
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->escalaContenido, 0.5);
  EXPECT_EQ(f->buffer->ancho(), 160);

  // A larger output: the content fills the top-left, the rest is transparent.
  flujo->actualizarConfiguracion(sinCursor(400, 300));
  f = r.esperar([](const auto& g) { return g.buffer->ancho() == 400; });
  ASSERT_TRUE(f);
  EXPECT_EQ(pixel(*f, 319, 239), opaco(0x00ffff));
  EXPECT_EQ(pixel(*f, 320, 0), 0u);
  EXPECT_FALSE(f->opaco);

  ASSERT_TRUE(e->cliente.orden("destruir azul"));
  std::unique_lock l(r.m);
  ASSERT_TRUE(r.cv.wait_for(l, 10s, [&] { return !r.paradas.empty(); }));
  EXPECT_EQ(r.paradas, std::vector<ErrorPantalla>{ErrorPantalla::ventanaDesaparecida});
  l.unlock();
  flujo->detener();
  EXPECT_EQ(r.paradas.size(), 1u);
}

TEST(FlujoPantalla, VentanaInexistenteNoArranca) {
  auto e = montar();
  ASSERT_TRUE(e);
  Recogida r;
  FiltroContenido filtro;
  filtro.modo = ModoFlujoPantalla::ventana;
  filtro.ventana = 0x7fffff0;
  auto flujo = FlujoPantalla::crear(filtro, sinCursor(100, 100), r.alFotograma(), r.alDetenerse());
  auto inicio = flujo->iniciar();
  ASSERT_FALSE(inicio);
  EXPECT_EQ(inicio.error(), ErrorPantalla::ventanaDesaparecida);
}

// Application mode shows only the chosen program's windows, over black; and
// display mode with our own process excluded shows what lies beneath our
// window instead of it.
TEST(FlujoPantalla, AplicacionYExclusionDeVentanasPropias) {
  auto e = montar();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->cliente.orden("fondo 202020"));
  ASSERT_NE(e->cliente.crear("roja", 100, 100, 200, 200, 0xff0000, "Roja"), 0u);
  // A window that claims our pid stands for one of the studio's own windows.
  ASSERT_NE(e->cliente.crear("propia", 200, 150, 300, 200, 0x00ff00, "Estudio", "normal", getpid()), 0u);

  {
    Recogida r;
    FiltroContenido filtro;
    filtro.modo = ModoFlujoPantalla::aplicacion;
    filtro.ancho = 1280;
    filtro.alto = 720;
    filtro.aplicaciones = {"travia_cliente_ventanas"};
    auto flujo = FlujoPantalla::crear(filtro, sinCursor(), r.alFotograma(), r.alDetenerse());
    ASSERT_TRUE(flujo->iniciar());
    auto f = r.esperar([](const auto&) { return true; });
    ASSERT_TRUE(f);
    EXPECT_EQ(pixel(*f, 150, 120), opaco(0xff0000));
    EXPECT_EQ(pixel(*f, 250, 200), opaco(0xff0000)) << "the other program's window is not drawn";
    EXPECT_EQ(pixel(*f, 600, 600), opaco(0x000000));
  }
  {
    Recogida r;
    FiltroContenido filtro;
    filtro.ancho = 1280;
    filtro.alto = 720;
    filtro.procesosExcluidos = {getpid()};
    auto flujo = FlujoPantalla::crear(filtro, sinCursor(), r.alFotograma(), r.alDetenerse());
    ASSERT_TRUE(flujo->iniciar());
    auto f = r.esperar([](const auto&) { return true; });
    ASSERT_TRUE(f);
    EXPECT_EQ(pixel(*f, 250, 200), opaco(0xff0000)) << "beneath our window lies the red one";
    EXPECT_EQ(pixel(*f, 450, 300), opaco(0x000000)) << "beneath it, off the red one: nothing";
    EXPECT_EQ(pixel(*f, 600, 600), opaco(0x202020));
    EXPECT_EQ(pixel(*f, 120, 120), opaco(0xff0000));
  }
}

// Nothing reaches the callback once detener() has returned, while frames
// are flowing at full rate.
TEST(FlujoPantalla, NadaSeEntregaTrasDetener) {
  auto e = montar();
  ASSERT_TRUE(e);
  for (int i = 0; i < 5; ++i) {
    Recogida r;
    FiltroContenido filtro;
    filtro.ancho = 1280;
    filtro.alto = 720;
    auto flujo = FlujoPantalla::crear(filtro, sinCursor(), r.alFotograma(), r.alDetenerse());
    ASSERT_TRUE(flujo->iniciar());
    ASSERT_TRUE(r.esperar([](const auto&) { return true; }));
    flujo->detener();
    {
      std::lock_guard l(r.m);
      r.prohibido = true;
    }
    flujo.reset();
    std::lock_guard l(r.m);
    EXPECT_FALSE(r.violado);
    EXPECT_TRUE(r.paradas.empty()) << "a requested stop is not reported as a failure";
  }
}

}  // namespace
}  // namespace travia::plataforma
