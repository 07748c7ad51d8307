/*
 * Checks what every live source inherits: settings laid over the catalogue defaults, a change hook
 * and a warning callback that fire only on real changes, the published picture with its native
 * size, and the audio hand-off. A small subclass records each call of the change hook, and most
 * tests drive it directly from one thread. One test connects a source to a real mixer and reads
 * the mixed sound back. The last one runs four threads against a single source and then checks
 * exact totals, which hold only if no update is lost or notified twice.
 */
#include "sources/FuenteCapturaBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "sources/CatalogoFuentes.h"
#include "testing/audio/SumideroBloquesPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
using plataforma::Rect;
using V = ValorAjuste;

// Records every call of the change hook.
class FuenteBasePrueba final : public FuenteCapturaBase {
 public:
  using FuenteCapturaBase::FuenteCapturaBase;

  // Returns a copy taken under the lock, so a test can compare it without holding anything while
  // other threads still write.
  std::vector<DiccionarioAjustes> anteriores() const {
    std::scoped_lock c(cerrojo_);
    return anteriores_;
  }

 protected:
  // Runs on whichever thread stores the settings, hence the lock. It keeps the previous
  // dictionary; the new one is read through ajustes().
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override {
    std::scoped_lock c(cerrojo_);
    anteriores_.push_back(anteriores);
  }

 private:
  mutable std::mutex cerrojo_;
  std::vector<DiccionarioAjustes> anteriores_;
};

TEST(FuenteCapturaBase, AjustesDadosSobreLosDelTipo) {
  struct Caso {
    const char* que;
    std::string tipo;
    DiccionarioAjustes dados;
    DiccionarioAjustes esperados;
  };
  // Expected result of the second case: \"ancho\" is replaced, \"nuevo\" is added, and the
  // remaining keys keep the catalogue's values.
  DiccionarioAjustes colorCambiado = CatalogoFuentes::tipo("fuente_color")->ajustesPorDefecto;
  colorCambiado.insert_or_assign("ancho", V::numero(640));
  colorCambiado.insert_or_assign("nuevo", V::booleano(true));
  const Caso casos[] = {
      {"nothing given", "fuente_color", {}, CatalogoFuentes::tipo("fuente_color")->ajustesPorDefecto},
      {"given keys win, unknown keys are kept",
       "fuente_color",
       {{"ancho", V::numero(640)}, {"nuevo", V::booleano(true)}},
       colorCambiado},
      {"a value of another kind still replaces",
       "fuente_color",
       {{"ancho", V::texto("ancho")}},
       [] {
         auto d = CatalogoFuentes::tipo("fuente_color")->ajustesPorDefecto;
         d.insert_or_assign("ancho", V::texto("ancho"));
         return d;
       }()},
      {"type outside the catalogue", "escena", {{"a", V::numero(1)}}, {{"a", V::numero(1)}}},
  };
  // Each case builds a fresh source, so the checks on size, picture, warning and callbacks see the
  // state left by the constructor alone.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    auto f = std::make_shared<FuenteBasePrueba>(c.tipo, c.dados);
    EXPECT_EQ(f->tipoFuente(), c.tipo);
    EXPECT_EQ(f->ajustes(), c.esperados);
    EXPECT_TRUE(f->anteriores().empty()) << "construction is not a change";
    EXPECT_FALSE(f->activa());
    EXPECT_EQ(f->tamanoNativo(), Tamano{});
    EXPECT_FALSE(f->imagenActual());
    EXPECT_FALSE(f->aviso());
    EXPECT_FALSE(f->alAudio());
    EXPECT_TRUE(f->tieneVideo());
    EXPECT_FALSE(f->tieneAudio());
  }
}

TEST(FuenteCapturaBase, ElGanchoSoloConCambiosReales) {
  auto f = std::make_shared<FuenteBasePrueba>("fuente_color", DiccionarioAjustes{});
  // Taken from the source rather than written out, so the test does not depend on the catalogue's
  // actual defaults.
  const DiccionarioAjustes inicial = f->ajustes();

  f->establecerAjustes(inicial);
  EXPECT_TRUE(f->anteriores().empty()) << "an equal dictionary is no change";

  DiccionarioAjustes otro = inicial;
  // 1280 has to lie inside the range offered for \"ancho\"; a number held to another value would
  // make the stored dictionary differ from this one.
  otro.insert_or_assign("ancho", V::numero(1280));
  f->establecerAjustes(otro);
  ASSERT_EQ(f->anteriores().size(), 1U);
  EXPECT_EQ(f->anteriores()[0], inicial) << "the hook sees the previous dictionary";
  EXPECT_EQ(f->ajustes(), otro) << "and the new one is stored before it runs";

  f->establecerAjustes(otro);
  EXPECT_EQ(f->anteriores().size(), 1U);

  // Defaults are laid down only at construction, so a key erased later stays missing instead of
  // coming back with its default.
  f->modificarAjustes([](DiccionarioAjustes& d) { d.erase("alto"); });
  ASSERT_EQ(f->anteriores().size(), 2U);
  EXPECT_EQ(f->anteriores()[1], otro);
  EXPECT_FALSE(f->ajustes().contains("alto"));
  f->modificarAjustes([](DiccionarioAjustes&) {});
  EXPECT_EQ(f->anteriores().size(), 2U) << "an edit that changes nothing";

  // Same number, other kind: a change.
  f->modificarAjustes([](DiccionarioAjustes& d) { d.insert_or_assign("ancho", V::texto("1280")); });
  EXPECT_EQ(f->anteriores().size(), 3U);
}

TEST(FuenteCapturaBase, AvisoNotificaCadaCambioUnaVez) {
  auto f = std::make_shared<FuenteBasePrueba>("imagen", DiccionarioAjustes{});
  std::vector<std::optional<std::string>> vistos;
  // Stored before a callback exists, so nobody hears of it, yet it is the text the next write is
  // compared with.
  f->establecerAviso("antes del manejador");
  f->establecerAlCambiarAviso([&](const std::optional<std::string>& a) { vistos.push_back(a); });
  for (const std::optional<std::string>& a :
       {std::optional<std::string>{"a"}, std::optional<std::string>{"a"}, std::optional<std::string>{"b"},
        std::optional<std::string>{}, std::optional<std::string>{}, std::optional<std::string>{""}}) {
    f->establecerAviso(a);
    EXPECT_EQ(f->aviso(), a);
  }
  // Six writes give four calls: the second \"a\" and the second clearing repeat what is stored.
  // The empty text does notify, because it is a warning distinct from having none.
  EXPECT_EQ(vistos, (std::vector<std::optional<std::string>>{"a", "b", std::nullopt, ""}));
}

TEST(FuenteCapturaBase, ImagenPublicadaEmpiezaEnElOrigen) {
  auto f = std::make_shared<FuenteBasePrueba>("imagen", DiccionarioAjustes{});
  const Imagen roja = Imagen::color({1, 0, 0, 1});

  // Both the offset and the size matter here: the picture moves by (-100, -50) and 640 by 360
  // becomes the native size.
  f->publicarImagen(roja.recortada(Rect(100, 50, 640, 360)));
  ASSERT_TRUE(f->imagenActual());
  EXPECT_EQ(f->imagenActual()->extension(), Rect(0, 0, 640, 360));
  EXPECT_EQ(f->tamanoNativo(), (Tamano{640, 360}));

  f->publicarImagen(roja.recortada(Rect(-8, -4, 16, 8)));
  EXPECT_EQ(f->imagenActual()->extension(), Rect(0, 0, 16, 8)) << "negative origins move too";
  EXPECT_EQ(f->tamanoNativo(), (Tamano{16, 8}));

  const Imagen enOrigen = roja.recortada(Rect(0, 0, 32, 24));
  f->publicarImagen(enOrigen);
  // Compares identity, not just extent: wrapping the picture in a move by zero would fail here.
  EXPECT_TRUE(f->imagenActual()->mismaQue(enOrigen)) << "a picture at the origin is stored as it is";

  f->publicarImagen(std::nullopt);
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->tamanoNativo(), (Tamano{32, 24})) << "clearing keeps the last size";

  f->publicarImagen(roja);
  ASSERT_TRUE(f->imagenActual());
  EXPECT_TRUE(f->imagenActual()->extension().esInfinito()) << "an infinite picture is stored unmoved";
  EXPECT_EQ(f->tamanoNativo(), (Tamano{32, 24})) << "and gives no size";

  f->fijarTamano({1920, 1080});
  EXPECT_EQ(f->tamanoNativo(), (Tamano{1920, 1080}));
  EXPECT_TRUE(f->imagenActual()->extension().esInfinito()) << "fixing the size leaves the picture";
}

TEST(FuenteCapturaBase, AudioSinMuestrasNoSeEntrega) {
  auto f = std::make_shared<FuenteBasePrueba>("captura_entrada_audio", DiccionarioAjustes{});
  std::vector<std::int64_t> entregados;
  f->emitirAudio(BloqueAudio{{0.5F}, {0.5F}, 1.0});  // no callback yet: goes nowhere
  // Keeps only the sample count of each delivered block, which is enough to tell the blocks apart.
  f->establecerAlAudio([&](const BloqueAudio& b) { entregados.push_back(b.muestras()); });
  f->emitirAudio(BloqueAudio{{}, {}, 1.0});
  f->emitirAudio(BloqueAudio{{0.25F}, {0.25F}, 1.0});
  f->emitirAudio(BloqueAudio{std::vector<float>(480, 0.1F), std::vector<float>(480, 0.1F), 1.01});
  // Removing the callback must silence the source at once, so the block after this line is missing
  // from the expected list.
  f->establecerAlAudio(nullptr);
  f->emitirAudio(BloqueAudio{{0.25F}, {0.25F}, 2.0});
  // Of five blocks only two arrive: the first came before the callback, the second has no samples
  // and the last came after its removal.
  EXPECT_EQ(entregados, (std::vector<std::int64_t>{1, 480}));
}

TEST(FuenteCapturaBase, IniciarYDetenerMarcanActiva) {
  auto f = std::make_shared<FuenteBasePrueba>("imagen", DiccionarioAjustes{});
  f->publicarImagen(Imagen::color({0, 1, 0, 1}).recortada(Rect(0, 0, 4, 4)));
  f->iniciar();
  EXPECT_TRUE(f->activa());
  f->detener();
  EXPECT_FALSE(f->activa());
  EXPECT_TRUE(f->imagenActual()) << "the last picture survives a stop";
  EXPECT_EQ(f->tamanoNativo(), (Tamano{4, 4}));
}

// A source built on the base class and connected like any other is heard.
TEST(FuenteCapturaBase, SeOyeEnLaMezcla) {
  // Turns round both answers of the base class, which by default declares video and no audio.
  class Tono final : public FuenteCapturaBase {
   public:
    using FuenteCapturaBase::FuenteCapturaBase;
    bool tieneVideo() const override { return false; }
    bool tieneAudio() const override { return true; }
  };
  auto mezclador = MezcladorAudio::crear(nullptr, [] { return 0.0; });
  pruebas::SumideroBloquesPrueba sumidero;
  mezclador->establecerAlBloque(sumidero.manejador());
  mezclador->reiniciar(1.0);

  // The mixer holds its sources weakly, so this local pointer is what keeps the source alive until
  // the end of the test.
  auto fuente = std::make_shared<Tono>("captura_entrada_audio", DiccionarioAjustes{});
  fuente->iniciar();
  auto canal = mezclador->conectar(fuente);
  ASSERT_NE(canal, nullptr);
  ASSERT_TRUE(fuente->alAudio()) << "connecting installs the channel's receiver";
  // 480 samples every 0.01 s make 40 blocks cover 0.40 s, more than the 30 steps of 0.01 s mixed
  // below, so the source should not run dry before the level is measured.
  for (int k = 0; k < 40; ++k) {
    fuente->emitirAudio(BloqueAudio{std::vector<float>(480, 0.25F), std::vector<float>(480, -0.25F), 1.0 + 0.01 * k});
  }
  // Each step asks for 0.01 s beyond what is already mixed, so the test sets the pace itself and
  // needs no sleeping.
  for (int q = 0; q < 30; ++q) mezclador->procesar(mezclador->tiempoMezclado() + 0.01);

  std::vector<float> l, r;
  for (const auto& rec : sumidero.recibidos()) {
    l.insert(l.end(), rec.bloque.l.begin(), rec.bloque.l.end());
    r.insert(r.end(), rec.bloque.r.begin(), rec.bloque.r.end());
  }
  // Also protects the index below: with fewer than 100 samples, size() - 100 would wrap round to a
  // huge unsigned number.
  ASSERT_GE(l.size(), 4096U);
  // After the channel's fade-in, the steady level is the source's.
  EXPECT_NEAR(l[l.size() - 100], 0.25F, 1e-4F);
  // The opposite sign on the right shows that the two sides are neither swapped nor summed; a sum
  // would give silence.
  EXPECT_NEAR(r[r.size() - 100], -0.25F, 1e-4F);

  mezclador->quitar(canal);
  EXPECT_FALSE(fuente->alAudio()) << "disconnecting stops delivery";
}

// Settings, activation, warning, picture and audio touched from several
// threads at once; ThreadSanitizer runs of this test catch a missing guard.
TEST(FuenteCapturaBase, AccesosConcurrentesSinCarrera) {
  auto f = std::make_shared<FuenteBasePrueba>("fuente_color", DiccionarioAjustes{});
  std::atomic<int> avisos{0};
  std::atomic<long> muestras{0};
  f->establecerAlCambiarAviso([&](const std::optional<std::string>&) { avisos.fetch_add(1); });
  f->establecerAlAudio([&](const BloqueAudio& b) { muestras.fetch_add(b.muestras()); });
  // Widths run from 1 to 2000 and must all fit the range of \"ancho\". If two neighbours were held
  // to the same limit, the second would be no change and the hook count would fall short.
  constexpr int vueltas = 2000;
  // Holds the four threads until all are ready, so their loops overlap instead of running one
  // after another.
  std::barrier salida(4);
  std::vector<std::jthread> hilos;
  hilos.emplace_back([&] {  // the engine: settings and activation
    salida.arrive_and_wait();
    for (int i = 0; i < vueltas; ++i) {
      f->modificarAjustes([i](DiccionarioAjustes& d) { d.insert_or_assign("ancho", V::numero(i + 1)); });
      // This is the only thread that calls iniciar and detener, as the base class binds both to
      // the thread that calls first. The last round, 1999, is odd and so ends stopped.
      if (i % 2 == 0) {
        f->iniciar();
      } else {
        f->detener();
      }
    }
  });
  hilos.emplace_back([&] {  // a capture queue: pictures, sound, warnings
    salida.arrive_and_wait();
    const Imagen base = Imagen::color({0, 0, 1, 1});
    for (int i = 0; i < vueltas; ++i) {
      // The origin moves with i, so a picture stored without being brought to the origin would
      // show a nonzero x in the render thread.
      f->publicarImagen(base.recortada(Rect(i, 0, 10 + i, 10)));
      f->emitirAudio(BloqueAudio{{0.1F}, {0.1F}, i * 0.01});
      // Alternates between none and a text, so each write after the first differs from the one
      // before.
      f->establecerAviso(i % 2 ? std::optional<std::string>{"aviso"} : std::nullopt);
    }
  });
  hilos.emplace_back([&] {  // a permission answer reading the settings
    salida.arrive_and_wait();
    for (int i = 0; i < vueltas; ++i) {
      (void)numeroCaptura(f->ajustes(), "ancho");
      (void)f->activa();
      (void)f->aviso();
    }
  });
  hilos.emplace_back([&] {  // the render thread
    salida.arrive_and_wait();
    for (int i = 0; i < vueltas; ++i) {
      // Picture and size are two separate reads and may belong to different publications, so they
      // are checked apart and never against each other.
      const auto imagen = f->imagenActual();
      const Tamano t = f->tamanoNativo();
      if (imagen) {
        EXPECT_EQ(imagen->extension().x(), 0.0);
      }
      EXPECT_GE(t.ancho, 0.0);
    }
  });
  // Destroying a std::jthread joins it, so every write has finished before the totals are read.
  hilos.clear();
  // One hook call per round, since a single thread writes the settings and each value differs from
  // the previous one.
  EXPECT_EQ(f->anteriores().size(), static_cast<std::size_t>(vueltas));
  EXPECT_EQ(numeroCaptura(f->ajustes(), "ancho"), vueltas);
  EXPECT_EQ(avisos.load(), vueltas - 1) << "the first write repeats the empty warning";
  EXPECT_EQ(muestras.load(), vueltas);
  // The last round publishes a width of 10 + 1999 = 2009.
  EXPECT_EQ(f->tamanoNativo(), (Tamano{10.0 + vueltas - 1, 10}));
  EXPECT_FALSE(f->activa());
}

}  // namespace
}  // namespace travia
