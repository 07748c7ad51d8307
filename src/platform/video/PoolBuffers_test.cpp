/*
 * Exercises pixel buffers from the layout of one allocation up to a pool that recycles many. The
 * pool cases follow one cycle: sacar takes a buffer, the last shared_ptr dropped sends it back,
 * and the next sacar gets it again. Which thread drops that pointer must not matter, so several
 * cases release on a second thread and join it before looking at the pool again.
 */
#include "platform/video/PoolBuffers.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "testing/TrampaAsignaciones.h"

namespace travia::plataforma {
namespace {

TEST(BufferPixeles, DisposicionAlineadaParaCadaFormato) {
  struct Caso {
    int ancho, alto;
    FormatoPixel formato;
    std::size_t minimoFila0, minimoFila1;
    int filas1;
  };
  // The minimums are worked out by hand: 1920 BGRA pixels take 1920 * 4 = 7680 bytes. At 3x5, NV12
  // chroma rounds up to 2 pairs of 2 bytes, so 4 bytes a row, and to 3 rows.
  const Caso casos[] = {
      {1, 1, FormatoPixel::bgra, 4, 0, 0},
      {1920, 1080, FormatoPixel::bgra, 7680, 0, 0},
      {1920, 1080, FormatoPixel::nv12, 1920, 1920, 540},
      {3, 5, FormatoPixel::nv12, 3, 4, 3},  // odd sizes keep the last chroma sample
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.ancho << "x" << c.alto << " " << nombreFormatoPixel(c.formato));
    auto b = BufferPixeles::crear(c.ancho, c.alto, c.formato);
    ASSERT_TRUE(b);
    for (int i = 0; i < b->planos(); ++i) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->plano(i)) % 64, 0u);
      EXPECT_EQ(b->paso(i) % 64, 0u);
    }
    // A lower bound, not an equality, because rows are padded: a 1x1 BGRA buffer needs 4 bytes a
    // row, yet its stride must be a multiple of 64.
    EXPECT_GE(b->paso(0), c.minimoFila0);
    if (c.formato == FormatoPixel::nv12) {
      ASSERT_EQ(b->planos(), 2);
      EXPECT_GE(b->paso(1), c.minimoFila1);
      EXPECT_EQ(b->altoPlano(1), c.filas1);
      // The chroma plane lies wholly inside the allocation, after luma.
      EXPECT_GE(b->plano(1), b->plano(0) + b->paso(0) * c.alto);
      EXPECT_LE(b->plano(1) + b->paso(1) * c.filas1, b->datos() + b->bytes());
    }
  }
}

TEST(BufferPixeles, TamanosInvalidosSeRechazanSinDesbordar) {
  // 16385x1 is small in bytes, so it shows that a side has a limit of its own; INT_MAX shows that
  // the size sums do not wrap, as INT_MAX * 4 no longer fits an int.
  const std::pair<int, int> casos[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5},
                                       {16385, 1}, {INT_MAX, INT_MAX}, {INT_MIN, 2}};
  for (auto [w, h] : casos) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
      EXPECT_FALSE(BufferPixeles::crear(w, h, f));
      EXPECT_FALSE(PoolBuffers::crear(w, h, f, 1));
    }
  }
}

TEST(FormatoPixel, CodigosDeCuatroCaracteres) {
  // Pinned as plain numbers, so a changed enum value fails here; a code outside the enum must give
  // nullopt, not a near match.
  EXPECT_EQ(static_cast<std::uint32_t>(FormatoPixel::bgra), 1111970369u);
  EXPECT_EQ(static_cast<std::uint32_t>(FormatoPixel::nv12), 875704438u);
  EXPECT_EQ(formatoPixelDesdeCodigo(875704438u), FormatoPixel::nv12);
  EXPECT_EQ(formatoPixelDesdeCodigo(0x34323066u), std::nullopt);  // '420f' is not offered yet
}

TEST(PoolBuffers, UmbralLimitaLosBuffersEnUsoYLiberarDevuelve) {
  auto pool = PoolBuffers::crear(64, 32, FormatoPixel::nv12, 4);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->libres(), 4u);
  std::vector<std::shared_ptr<BufferPixeles>> tenidos;
  // The pool starts with 4 buffers, so the other 12 are made on demand. The copy in b dies with
  // each turn, which leaves tenidos as the only holder.
  for (int i = 0; i < 16; ++i) {
    auto b = pool->sacar();
    ASSERT_TRUE(b) << i;
    tenidos.push_back(b);
  }
  EXPECT_FALSE(pool->sacar());
  EXPECT_FALSE(pool->sacar(16));
  EXPECT_TRUE(pool->sacar(17));  // a higher limit allows one more (released at once)

  // Release on another thread: the buffer goes back and the pool serves again.
  std::thread([b = std::move(tenidos.back())]() mutable { b.reset(); }).join();
  // The element was moved from and is already null; the real release happened in the thread, which
  // leaves 15 buffers out.
  tenidos.pop_back();
  const std::uint8_t* devuelto = nullptr;
  {
    // The inner scope matters: b goes back at its end, so the count falls from 16 to 15 and the
    // next sacar is allowed. The free list is last in, first out, so that call gets the same
    // memory.
    auto b = pool->sacar();
    ASSERT_TRUE(b);
    devuelto = b->datos();
  }
  auto otra = pool->sacar();
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->datos(), devuelto) << "a released buffer is reused, not reallocated";
}

TEST(PoolBuffers, BuffersLlevanLasMarcasDeSuFormato) {
  // The temporary pool dies at the end of this statement, so the tags are read from a buffer that
  // has outlived it.
  auto bgra = PoolBuffers::crear(8, 8, FormatoPixel::bgra)->sacar();
  auto nv12 = PoolBuffers::crear(8, 8, FormatoPixel::nv12)->sacar();
  ASSERT_TRUE(bgra && nv12);
  EXPECT_EQ(bgra->colorimetria(), (Colorimetria{PrimariosColor::bt709, TransferenciaColor::srgb,
                                                MatrizColor::rgb, RangoColor::completo}));
  EXPECT_EQ(nv12->colorimetria(), (Colorimetria{PrimariosColor::bt709, TransferenciaColor::bt709,
                                                MatrizColor::bt709, RangoColor::video}));
}

// Catches a use-after-free when consumers on many threads release buffers
// while the pool object is destroyed under them.
TEST(PoolBuffers, LiberacionConcurrenteYPoolDestruidoAntesQueSusBuffers) {
  auto pool = PoolBuffers::crear(32, 32, FormatoPixel::bgra, 2);
  ASSERT_TRUE(pool);
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h) {
    // Every thread holds its own copy of the pool pointer and one buffer at a time, so at most 4
    // are out and the limit of 64 is never reached.
    hilos.emplace_back([pool] {
      for (int i = 0; i < 500; ++i) {
        auto b = pool->sacar(64);
        if (b) b->plano(0)[0] = static_cast<std::uint8_t>(i);
      }
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_EQ(pool->enUso(), 0u);

  auto sobreviviente = pool->sacar();
  ASSERT_TRUE(sobreviviente);
  // The threads are joined, so this drops the last pool pointer. The state lives on in the
  // survivor's deleter, which finds the pool closed and frees the buffer instead of listing it.
  pool.reset();
  sobreviviente->plano(0)[0] = 1;
  std::thread([b = std::move(sobreviviente)]() mutable { b.reset(); }).join();
}

// Handing out and taking back warm buffers allocates nothing, also when
// they come back on another thread, as render threads do every frame.
TEST(PoolBuffers, SacarYDevolverEnCalienteNoAsigna) {
  if (!pruebas::TrampaAsignaciones::disponible) GTEST_SKIP() << "allocations are not counted in this build";
  auto pool = PoolBuffers::crear(32, 32, FormatoPixel::nv12, 3);
  ASSERT_TRUE(pool);
  std::vector<std::shared_ptr<BufferPixeles>> enMano;
  // A warm-up round: it leaves three free buffers and three control blocks in reserve for the
  // counted rounds to reuse.
  for (int i = 0; i < 3; ++i) enMano.push_back(pool->sacar());
  enMano.clear();
  enMano.reserve(3);

  pruebas::TrampaAsignaciones::reiniciar();
  pruebas::TrampaAsignaciones::armar();
  for (int vuelta = 0; vuelta < 50; ++vuelta) {
    for (int i = 0; i < 3; ++i) enMano.push_back(pool->sacar());
    if (vuelta % 2 == 0) {
      enMano.clear();
    } else {
      pruebas::TrampaAsignaciones::Pausa pausa;  // the thread itself is not the pool's doing
      // Joined before the next round, since a sacar that found a buffer still out would have to
      // allocate another.
      std::thread([&enMano] { enMano.clear(); }).join();
    }
  }
  pruebas::TrampaAsignaciones::desarmar();
  EXPECT_EQ(pruebas::TrampaAsignaciones::atrapadas(), 0);
  EXPECT_EQ(pool->enUso(), 0u);
}

}  // namespace
}  // namespace travia::plataforma
