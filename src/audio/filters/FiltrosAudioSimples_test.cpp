/*
 * Checks the filter catalogue, the settings readers of the common base and the gain, polarity,
 * mono and delay filters. A test sets values through establecerAjuste or the creation dictionary,
 * then sends audio through the local procesar helper and compares the returned copy with numbers
 * worked out independently. Inputs are ramps, so a sample's value tells where it came from. What
 * carries over between calls is the filter's own state, which is why the delay tests keep one
 * filter across many quanta.
 */
#include "audio/filters/FiltrosAudioSimples.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"

namespace travia {
namespace {

struct Estereo {
  std::vector<float> l, r;
};

// Takes the signal by value because the filter writes in place: the caller's input survives for
// comparison. The length comes from the left side, so the right must be at least as long.
Estereo procesar(FiltroAudioComposicion& filtro, Estereo x) {
  ContextoFiltroAudio contexto;
  filtro.procesar(x.l.data(), x.r.data(), static_cast<int>(x.l.size()), contexto);
  return x;
}

// Both sides rise by 1 per sample; the right starts at the negated value but is no mirror of the
// left. rampa(8, 1) gives 1, 2, 3… on the left and −1, 0, 1… on the right, so swapped or mixed
// sides show up.
Estereo rampa(int n, float desde) {
  Estereo x{std::vector<float>(static_cast<std::size_t>(n)), std::vector<float>(static_cast<std::size_t>(n))};
  std::iota(x.l.begin(), x.l.end(), desde);
  std::iota(x.r.begin(), x.r.end(), -desde);
  return x;
}

TEST(CatalogoFiltrosAudio, CreaCadaTipoPorSuIdExacto) {
  // The comparison below is by position, so a new type has to be inserted here at its place in the
  // menu, not just appended.
  const std::vector<std::string_view> esperados{"gain_filter",       "noise_gate_filter",
                                                "noise_suppress_filter_v2",
                                                "compressor_filter", "limiter_filter",
                                                "expander_filter",   "basic_eq_filter",
                                                "invert_polarity_filter",
                                                "retraso_audio_zev", "mono_zev"};
  std::vector<std::string_view> ids;
  for (const auto* t : CatalogoFiltrosAudio::tipos()) ids.push_back(t->tipoID);
  EXPECT_EQ(ids, esperados) << "menu order";

  for (const auto* t : CatalogoFiltrosAudio::tipos()) {
    SCOPED_TRACE(t->tipoID);
    const auto filtro = CatalogoFiltrosAudio::crear(t->tipoID);
    ASSERT_NE(filtro, nullptr);
    // Compares addresses, not contents: a filter must point at the catalogue's own type entry.
    EXPECT_EQ(&filtro->tipo(), t);
    EXPECT_EQ(filtro->nombre(), t->nombreTipo);
    EXPECT_TRUE(filtro->activo());
    EXPECT_EQ(filtro->ajustes(), t->ajustesPorDefecto());
    EXPECT_EQ(filtro->id().size(), 36U);
  }
  // Two filters of one type must still be told apart, so the id belongs to the instance.
  EXPECT_NE(CatalogoFiltrosAudio::crear("gain_filter")->id(), CatalogoFiltrosAudio::crear("gain_filter")->id());
  // A different case, a trailing space or the id of another kind of effect gives null rather than
  // the nearest match.
  for (const std::string_view ajeno : {"", "GAIN_FILTER", "gain_filter ", "chroma_key_filter_v2", "fade_transition"})
    EXPECT_EQ(CatalogoFiltrosAudio::crear(ajeno), nullptr) << ajeno;
}

TEST(CatalogoFiltrosAudio, EsquemasYValoresPorDefecto) {
  EXPECT_EQ(FiltroGananciaAudio::ajustesPorDefecto(), (DiccionarioAjustes{{"db", ValorAjuste::numero(0)}}));
  EXPECT_EQ(FiltroMonoAudio::ajustesPorDefecto(), (DiccionarioAjustes{{"modo", ValorAjuste::texto("mezcla")}}));
  EXPECT_EQ(FiltroRetrasoAudio::ajustesPorDefecto(), (DiccionarioAjustes{{"delay_ms", ValorAjuste::numero(0)}}));
  EXPECT_TRUE(FiltroInvertirPolaridad::ajustesPorDefecto().empty());
  EXPECT_TRUE(FiltroInvertirPolaridad::propiedades().empty());

  const auto ganancia = FiltroGananciaAudio::propiedades();
  ASSERT_EQ(ganancia.size(), 1U);
  EXPECT_EQ(ganancia[0], (DescripcionAjusteCaptura{
                             "db", "Ganancia", ControlAjusteCaptura::Numero{-30, 30, 0.1, "dB", true}}));

  const auto retraso = FiltroRetrasoAudio::propiedades();
  ASSERT_EQ(retraso.size(), 1U);
  EXPECT_EQ(retraso[0], (DescripcionAjusteCaptura{
                            "delay_ms", "Retardo", ControlAjusteCaptura::Numero{0, 5000, 1, "ms", false}}));

  const auto mono = FiltroMonoAudio::propiedades();
  ASSERT_EQ(mono.size(), 1U);
  EXPECT_EQ(mono[0], (DescripcionAjusteCaptura{"modo", "Modo",
                                               ControlAjusteCaptura::Lista{{
                                                   {ValorAjuste::texto("mezcla"), "Mezclar izquierdo y derecho"},
                                                   {ValorAjuste::texto("izquierdo"), "Duplicar el canal izquierdo"},
                                                   {ValorAjuste::texto("derecho"), "Duplicar el canal derecho"},
                                               }}}));
}

TEST(FiltroAudioComposicion, LectoresNoConviertenEntreTiposYCaenAlDefectoDeLaClase) {
  // "db" is given the wrong kind of value on purpose: it stays stored as text, so texto reads it
  // while num and booleano don't convert it.
  const DiccionarioAjustes dados{{"db", ValorAjuste::texto("6")}, {"extra", ValorAjuste::booleano(true)}};
  const auto filtro = FiltroAudioComposicion::crear<FiltroGananciaAudio>(&dados);
  EXPECT_EQ(filtro->ajustes().at("extra"), ValorAjuste::booleano(true)) << "unknown keys are kept";
  EXPECT_EQ(filtro->num("db"), 0.0) << "a text is not read as a number: the class default";
  EXPECT_EQ(filtro->texto("db"), "6");
  EXPECT_EQ(filtro->num("nada"), 0.0);
  EXPECT_FALSE(filtro->booleano("db"));
  EXPECT_TRUE(filtro->booleano("extra"));
  EXPECT_EQ(filtro->texto("nada"), "");

  filtro->establecerAjuste("db", ValorAjuste::numero(-6));
  EXPECT_EQ(filtro->num("db"), -6.0);
  // Still two entries: setting "db" replaced the text with a number under the same key and left
  // "extra" alone.
  EXPECT_EQ(filtro->ajustes().size(), 2U);
  filtro->establecerNombre("Refuerzo");
  filtro->establecerActivo(false);
  EXPECT_EQ(filtro->nombre(), "Refuerzo");
  EXPECT_FALSE(filtro->activo());
}

TEST(FiltrosAudioSimples, GananciaYPolaridad) {
  // The factor is 10^(db/20), so 6 dB gives 10^0.3 = 1.99526. For −200 dB that is 1e-10, which the
  // 1e-4 tolerance below counts as 0.
  struct Caso {
    double db;
    float factor;
  };
  for (const Caso c : {Caso{0, 1.0F}, Caso{6, 1.99526F}, Caso{-200, 0.0F}, Caso{-250, 0.0F}, Caso{-6, 0.501187F}}) {
    SCOPED_TRACE(c.db);
    FiltroGananciaAudio ganancia;
    ganancia.establecerAjuste("db", ValorAjuste::numero(c.db));
    const Estereo y = procesar(ganancia, rampa(8, 1.0F));
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_NEAR(y.l[i], (1.0F + static_cast<float>(i)) * c.factor, 1e-4F);
      EXPECT_NEAR(y.r[i], (-1.0F + static_cast<float>(i)) * c.factor, 1e-4F);
    }
  }
  FiltroInvertirPolaridad inversion;
  const Estereo x = rampa(16, 0.37F);
  const Estereo una = procesar(inversion, x);
  // Exact equality works here because negating a float flips its sign and rounds nothing.
  EXPECT_EQ(una.l[3], -x.l[3]);
  const Estereo dos = procesar(inversion, una);
  EXPECT_EQ(dos.l, x.l);
  EXPECT_EQ(dos.r, x.r);
}

TEST(FiltrosAudioSimples, MonoPorModo) {
  struct Caso {
    ValorAjuste modo;
    std::vector<float> l, r;
  };
  // With 1, 2 on the left and 3, 4 on the right, the average is 2, 3. The last two cases show that
  // a mode in the wrong case or of the wrong type falls back to that average.
  const Caso casos[] = {
      {ValorAjuste::texto("derecho"), {3, 4}, {3, 4}},
      {ValorAjuste::texto("izquierdo"), {1, 2}, {1, 2}},
      {ValorAjuste::texto("mezcla"), {2, 3}, {2, 3}},
      {ValorAjuste::texto("Derecho"), {2, 3}, {2, 3}},
      {ValorAjuste::numero(1), {2, 3}, {2, 3}},
  };
  for (const Caso& c : casos) {
    FiltroMonoAudio mono;
    mono.establecerAjuste("modo", c.modo);
    const Estereo y = procesar(mono, Estereo{{1, 2}, {3, 4}});
    EXPECT_EQ(y.l, c.l);
    EXPECT_EQ(y.r, c.r);
  }
}

TEST(FiltrosAudioSimples, RetrasoEnMuestras) {
  // The delay heard and the latency reported are separate numbers. 10 ms is 480 samples for both
  // and 0.01 ms (0.48 samples) truncates to 0, but 10000 ms plays at the line's limit of 262143
  // while reporting 480000, and −5 ms plays undelayed while reporting −240.
  struct Caso {
    double ms;
    std::int64_t retraso;
    std::int64_t latencia;
  };
  for (const Caso c : {Caso{10, 480, 480}, Caso{0.01, 0, 0}, Caso{0, 0, 0}, Caso{10000, 262143, 480000},
                       Caso{-5, 0, -240}}) {
    SCOPED_TRACE(c.ms);
    auto retraso = FiltroAudioComposicion::crear<FiltroRetrasoAudio>();
    retraso->establecerAjuste("delay_ms", ValorAjuste::numero(c.ms));
    EXPECT_EQ(retraso->latenciaMuestras(), c.latencia);
    // Fed in 480-sample quanta, as the mixer does, long enough to see the echo.
    const int total = static_cast<int>(c.retraso) + 1000;
    std::vector<float> salida;
    for (int desde = 0; desde < total; desde += 480) {
      // Input sample i holds i + 1, never 0, so a 0 in the output can only be the line's initial
      // silence. At 10 ms, output 480 must be 1 and output 481 must be 2. The values stay far
      // below 2^24, where floats still hold every integer exactly.
      const Estereo y = procesar(*retraso, rampa(480, static_cast<float>(desde + 1)));
      salida.insert(salida.end(), y.l.begin(), y.l.end());
    }
    // Probes both sides of the moment the echo begins, where an off-by-one would show; with no
    // delay, the index before it is −1 and is skipped.
    for (const std::int64_t i : {std::int64_t{0}, c.retraso - 1, c.retraso, c.retraso + 1, c.retraso + 500}) {
      if (i < 0) continue;
      const float esperado = i < c.retraso ? 0.0F : static_cast<float>(i - c.retraso + 1);
      EXPECT_EQ(salida[static_cast<std::size_t>(i)], esperado) << "i=" << i;
    }
  }
}

// Raising, lowering and zeroing the delay mid-stream, with quanta of every
// size, must play exactly what a plain line written and read one sample at a
// time plays: history written under a short delay is there when it grows.
TEST(FiltrosAudioSimples, RetrasoCambianteComoUnaLineaMuestraAMuestra) {
  constexpr std::int64_t largo = FiltroRetrasoAudio::largoLinea;
  std::vector<float> lineaL(largo), lineaR(largo);
  std::int64_t pos = 0;
  auto retraso = FiltroAudioComposicion::crear<FiltroRetrasoAudio>();
  // A fixed seed makes the odd quantum sizes the same on every run, so a failure can be repeated.
  std::mt19937 azar(11);
  float siguiente = 1.0F;
  // Milliseconds per step: short, long, under one quantum, zero, and beyond
  // the line.
  for (const double ms : {40.0, 20.0, 80.0, 85.0, 3.0, 40.0, 0.0, 40.0, 1500.0, 10.0, 6000.0, 60.0, 0.5}) {
    SCOPED_TRACE(ms);
    retraso->establecerAjuste("delay_ms", ValorAjuste::numero(ms));
    // 48 samples per ms, truncated and capped as the filter does: 0.5 ms gives 24, and 6000 ms
    // would give 288000 but stops at 262143.
    const std::int64_t d = std::min(static_cast<std::int64_t>(ms * 48.0), largo - 1);
    for (int q = 0; q < 40; ++q) {
      // Every fifth quantum has a random length from 1 to 1500, so block edges fall at irregular
      // places on the line.
      const int n = q % 5 == 4 ? static_cast<int>(azar() % 1500) + 1 : 480;
      Estereo x = rampa(n, siguiente);
      siguiente += static_cast<float>(n);
      Estereo esperado = x;
      // At 0 ms the model neither writes nor moves pos, so audio played in that step never enters
      // the history. The 40 ms step after it must first replay samples from before the pause, and
      // the filter has to match.
      if (d > 0) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          lineaL[static_cast<std::size_t>(pos)] = x.l[i];
          lineaR[static_cast<std::size_t>(pos)] = x.r[i];
          // The write comes before the read, so a delay of the full line length would return the
          // sample just written; hence the cap at one less. The mask wraps negative positions
          // because the length is a power of two: −1 becomes 262143.
          esperado.l[i] = lineaL[static_cast<std::size_t>((pos - d) & (largo - 1))];
          esperado.r[i] = lineaR[static_cast<std::size_t>((pos - d) & (largo - 1))];
          pos = (pos + 1) & (largo - 1);
        }
      }
      const Estereo y = procesar(*retraso, x);
      ASSERT_EQ(y.l, esperado.l) << "q=" << q;
      ASSERT_EQ(y.r, esperado.r) << "q=" << q;
    }
  }
}

}  // namespace
}  // namespace travia
