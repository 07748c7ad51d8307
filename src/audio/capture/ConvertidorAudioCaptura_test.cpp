/*
 * Drives the converter through its public calls with packets whose contents and times are computed
 * here, and checks the samples, times and re-base count that come back. The decoding tests build
 * bytes with the local encoders and compare the float arrays they give; the channel and timeline
 * tests feed float arrays directly. The last test joins both paths, sending encoded packets
 * through decoding, mixing and resampling in one long run. A converter carries its timeline from
 * packet to packet, so the order of calls within a test matters, and cases that must not affect
 * each other get a converter of their own.
 */
#include "audio/capture/ConvertidorAudioCaptura.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

// Reference encoders, written from the format descriptions rather than from
// the decoder: each returns the bytes of one sample.
std::vector<unsigned char> codificar(const std::string& formato, double v) {
  // Writes the low `n` bytes of `x`, least significant first, or mirrored when `be` is set: 0x1234
  // in two bytes gives 34 12, or 12 34. Shifting instead of copying memory keeps the result
  // independent of the host's own byte order.
  const auto bytesDe = [](std::uint64_t x, int n, bool be) {
    std::vector<unsigned char> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>((x >> (8 * i)) & 0xFF);
      b[static_cast<std::size_t>(be ? n - 1 - i : i)] = byte;
    }
    return b;
  };
  const bool be = formato.ends_with("be");
  // Unsigned 8-bit centres on 128: 0.5 gives 64 + 128 = 192 and -1 gives 0. An input of 1.0 would
  // reach 256 and wrap to 0, so callers stay below it.
  if (formato == "u8") return {static_cast<unsigned char>(std::lround(v * 128) + 128)};
  // Full scale is 32767, so -1.0 is written as -32767. A decoder that divides by 32768 then reads
  // about 3e-5 off, which the 16-bit tolerance of 1e-4 allows.
  if (formato.starts_with("s16")) return bytesDe(static_cast<std::uint16_t>(std::lround(v * 32767)), 2, be);
  // This check has to come before the plain "s24" one, which would also match these names and
  // write three bytes instead of four. The mask clears the sign-extended top byte, so a negative
  // sample arrives with a zero there and its sign only in bit 23.
  if (formato.starts_with("s24-32"))
    return bytesDe(static_cast<std::uint32_t>(std::lround(v * 8388607)) & 0xFFFFFF, 4, be);
  if (formato.starts_with("s24")) return bytesDe(static_cast<std::uint32_t>(std::lround(v * 8388607)), 3, be);
  if (formato.starts_with("s32")) return bytesDe(static_cast<std::uint32_t>(std::llround(v * 2147483647.0)), 4, be);
  // Any name not matched above ends here as a 32-bit float. The bits are taken as an integer first
  // so that `bytesDe` can order them like the other formats.
  std::uint32_t bits = 0;
  const auto f = static_cast<float>(v);
  std::memcpy(&bits, &f, 4);
  return bytesDe(bits, 4, be);
}

// Emits frame by frame, one sample of each channel in turn. The frame count comes from the first
// channel, so there must be at least one channel and the others must be no shorter.
std::vector<unsigned char> intercalar(const std::string& formato, const std::vector<std::vector<double>>& canales) {
  std::vector<unsigned char> datos;
  for (std::size_t k = 0; k < canales[0].size(); ++k)
    for (const auto& c : canales) {
      const auto b = codificar(formato, c[k]);
      datos.insert(datos.end(), b.begin(), b.end());
    }
  return datos;
}

TEST(ConvertidorAudioCaptura, DecodificaCadaFormatoDelServidorEnAmbosOrdenesDeBytes) {
  const std::vector<double> valores{0.5, -0.25, 0.0, 0.75, -1.0, 0.125};
  // A 24-bit sample in four bytes sits low, so it must be shifted up; an
  // 8-bit sample is unsigned; big-endian data is swapped.
  const std::vector<std::pair<std::string, double>> formatos{
      {"u8", 1.0 / 128},   {"s16le", 1e-4},    {"s16be", 1e-4},   {"s24le", 1e-6},
      {"s24be", 1e-6},     {"s24-32le", 1e-6}, {"s24-32be", 1e-6}, {"s32le", 1e-6},
      {"s32be", 1e-6},     {"float32le", 0},   {"float32be", 0}};
  // The tolerance follows the step of each format, one part in 128 for 8 bits. The chosen values
  // are multiples of 1/8, which a float holds exactly, so the float rows can ask for 0 and rely on
  // the fixed 1e-7 alone.
  for (const auto& [nombre, tolerancia] : formatos) {
    SCOPED_TRACE(nombre);
    auto formato = FormatoPCM::desdeNombre(nombre, 48000, 2);
    ASSERT_TRUE(formato);
    // The second channel is the first one reversed, starting 0.125, -1.0, 0.75, so swapped
    // channels or a wrong stride between frames show up as wrong values.
    std::vector<double> otro(valores.rbegin(), valores.rend());
    const auto datos = intercalar(nombre, {valores, otro});
    const BufferPCM buffer{datos.data(), datos.size(), 2};
    const auto canales = ConvertidorAudioCaptura::extraerFloat({&buffer, 1}, *formato, 6);
    ASSERT_EQ(canales.size(), 2U);
    for (std::size_t k = 0; k < valores.size(); ++k) {
      EXPECT_NEAR(canales[0][k], valores[k], tolerancia + 1e-7) << k;
      EXPECT_NEAR(canales[1][k], otro[k], tolerancia + 1e-7) << k;
    }
  }
  EXPECT_FALSE(FormatoPCM::desdeNombre("alaw", 8000, 1));
}

// Each refused call spoils one thing: the encoding, the channel count, the frame count or the
// rate. The same converter serves all of them, so the accepted packet at the end also proves that
// a refusal leaves nothing behind that blocks later input. The 400 bytes are 400 frames of 8 bits
// or 200 of 16.
TEST(ConvertidorAudioCaptura, LoQueNoEsPCMLinealOVieneVacioNoDaBloque) {
  ConvertidorAudioCaptura c;
  const std::vector<unsigned char> datos(400, 0x55);
  const BufferPCM buffer{datos.data(), datos.size(), 1};
  FormatoPCM ley = *FormatoPCM::desdeNombre("u8", 8000, 1);
  ley.lineal = false;
  EXPECT_FALSE(c.procesar({&buffer, 1}, ley, 400, 1.0));
  FormatoPCM sinCanales = *FormatoPCM::desdeNombre("s16le", 48000, 1);
  sinCanales.canales = 0;
  EXPECT_FALSE(c.procesar({&buffer, 1}, sinCanales, 200, 1.0));
  const auto s16 = *FormatoPCM::desdeNombre("s16le", 48000, 1);
  EXPECT_FALSE(c.procesar({&buffer, 1}, s16, 0, 1.0));
  auto sinFrecuencia = s16;
  sinFrecuencia.frecuencia = 0;
  EXPECT_FALSE(c.procesar({&buffer, 1}, sinFrecuencia, 200, 1.0));
  EXPECT_TRUE(c.procesar({&buffer, 1}, s16, 200, 1.0));
}

// The samples are picked to expose any arithmetic on the way: the smallest denormal would vanish
// if flushed to zero, and 1.5 would change if clipped to full scale. The format name follows the
// host's byte order, so no swap is due.
TEST(ConvertidorAudioCaptura, FloatNativoNoIntercaladoSeCopiaTalCual) {
  std::vector<float> a{0.1F, 0.2F, std::numeric_limits<float>::denorm_min()}, b{-0.3F, 0.4F, 1.5F};
  FormatoPCM f = *FormatoPCM::desdeNombre(std::endian::native == std::endian::little ? "float32le" : "float32be", 48000, 2);
  f.noIntercalado = true;
  // `desdeNombre` gave 8 bytes, a whole frame of two channels. With one buffer per channel the
  // field counts a single channel, so it must be set back to 4; each 12-byte buffer then holds
  // three frames.
  f.bytesPorMarco = 4;
  const BufferPCM lista[] = {{a.data(), 12, 1}, {b.data(), 12, 1}};
  const auto canales = ConvertidorAudioCaptura::extraerFloat(lista, f, 3);
  ASSERT_EQ(canales.size(), 2U);
  EXPECT_EQ(canales[0], a);
  EXPECT_EQ(canales[1], b);
}

TEST(ConvertidorAudioCaptura, CadaModoDeCanalesElijeSusCanales) {
  // Six channels, channel k (1-based) holding the constant k / 10.
  std::vector<std::vector<float>> datos;
  for (int k = 1; k <= 6; ++k) datos.emplace_back(480, static_cast<float>(k) / 10.0F);
  // These point into the arrays of `datos`, which must stay alive and unresized while the cases
  // run.
  std::vector<const float*> p;
  for (const auto& d : datos) p.push_back(d.data());
  struct Caso {
    ModoCanalesCaptura modo;
    int n;
    float l, r;
  };
  // Numbers outside the device are limited to its first or last channel. For the largest pair the
  // limit has to come before the second channel is worked out, because adding 1 to 2147483647
  // overflows an int. Mono over six channels averages them all: 2.1 / 6 = 0.35.
  const Caso casos[] = {
      {ModoCanalesCaptura::mezcla(), 6, 0.3F, 0.4F},  // (1 + 3 + 5) / 3 and (2 + 4 + 6) / 3
      {ModoCanalesCaptura::automatico(), 6, 0.1F, 0.2F},
      {ModoCanalesCaptura::par(6), 6, 0.6F, 0.6F},           // no channel 7: both sides carry 6
      {ModoCanalesCaptura::par(2147483647), 6, 0.6F, 0.6F},  // the largest a setting can give
      {ModoCanalesCaptura::par(3), 6, 0.3F, 0.4F},
      {ModoCanalesCaptura::canal(0), 6, 0.1F, 0.1F},
      {ModoCanalesCaptura::canal(9), 6, 0.6F, 0.6F},
      {ModoCanalesCaptura::mono(), 6, 0.35F, 0.35F},
      {ModoCanalesCaptura::mono(), 1, 0.1F, 0.1F},
      {ModoCanalesCaptura::automatico(), 1, 0.1F, 0.1F},
      {ModoCanalesCaptura::mezcla(), 2, 0.1F, 0.2F},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(caso.modo.caso()) << " " << caso.modo.numero() << " n="
                                      << caso.n);
    ConvertidorAudioCaptura c;
    c.modo = caso.modo;
    // The span shows the converter only the first `n` pointers, which is how one set of arrays
    // stands for devices of 1, 2 and 6 channels. At 48 kHz the constants arrive unfiltered, so any
    // index in the block would do.
    const auto bloque = c.procesar(std::span<const float* const>(p.data(), static_cast<std::size_t>(caso.n)), 480,
                                   48000, 1.0);
    ASSERT_TRUE(bloque);
    EXPECT_NEAR(bloque->l[100], caso.l, 1e-6);
    EXPECT_NEAR(bloque->r[100], caso.r, 1e-6);
  }
}

TEST(ConvertidorAudioCaptura, A48kHzLasMuestrasPasanIgualesYElTiempoAvanzaExactoPeseAlJitter) {
  ConvertidorAudioCaptura c;
  std::vector<float> l(480), r(480);
  double esperado = 5.0;
  for (int p = 0; p < 50; ++p) {
    // Every sample across the 50 packets gets its own value, a ramp from 0 to about 0.24, with the
    // right side negated. A repeated, dropped or swapped sample therefore breaks the exact
    // comparison.
    for (int k = 0; k < 480; ++k) {
      l[static_cast<std::size_t>(k)] = static_cast<float>(p * 480 + k) * 1e-5F;
      r[static_cast<std::size_t>(k)] = -l[static_cast<std::size_t>(k)];
    }
    const float* canales[] = {l.data(), r.data()};
    // The sequence runs 0, +4, -4 ms and repeats, so neighbouring packets can be 8 ms out of step,
    // still far inside the 0.1 s tolerance. Had the first packet been offset, the whole expected
    // line would be shifted with it.
    const double jitter = ((p + 1) % 3 - 1) * 0.004;  // none on the first packet, which sets the line
    const auto bloque = c.procesar(canales, 480, 48000, 5.0 + p * 0.01 + jitter);
    ASSERT_TRUE(bloque);
    EXPECT_EQ(bloque->l, l);
    EXPECT_EQ(bloque->r, r);
    EXPECT_NEAR(bloque->tiempo, esperado, 1e-9);
    esperado += 480.0 / 48000;
  }
  EXPECT_EQ(c.resincronias(), 0);
  EXPECT_LE(std::abs(c.desfaseActual), 0.0041);  // the jitter, absorbed
}

// Places the pass-through limit between 0.4 Hz and 0.6 Hz away from 48 kHz. At 47999.4 Hz the rate
// alone would turn 4410 samples into about 4410.06, so a different count shows that the resampler
// was used.
TEST(ConvertidorAudioCaptura, UnaFrecuenciaCasiDe48kPasaSinConvertirYUnPocoMasLejosSeConvierte) {
  std::vector<float> x(4410, 0.25F);
  const float* canales[] = {x.data()};
  ConvertidorAudioCaptura casi;
  const auto a = casi.procesar(canales, 4410, 47999.6, 1.0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->muestras(), 4410);
  ConvertidorAudioCaptura lejos;
  const auto b = lejos.procesar(canales, 4410, 47999.4, 1.0);
  ASSERT_TRUE(b);
  EXPECT_NE(b->muestras(), 4410);  // the resampler's delay holds some back
}

TEST(ConvertidorAudioCaptura, UnPaqueteTardioRebasaLaLineaYSoloEsoCuenta) {
  ConvertidorAudioCaptura c;
  std::vector<float> x(441, 0.1F);
  const float* canales[] = {x.data(), x.data()};
  ASSERT_TRUE(c.procesar(canales, 441, 44100, 2.0));  // the first packet bases the line without counting
  EXPECT_EQ(c.resincronias(), 0);
  ASSERT_TRUE(c.procesar(canales, 441, 44100, 2.01));
  // The packet is due at 2.02, where the second one ended, and comes 200 ms later, twice the
  // default tolerance. Its block must take the packet's own time, 2.22.
  const auto tarde = c.procesar(canales, 441, 44100, 2.02 + 0.2);
  ASSERT_TRUE(tarde);
  EXPECT_EQ(c.resincronias(), 1);
  EXPECT_DOUBLE_EQ(tarde->tiempo, 2.22);
  EXPECT_EQ(c.desfaseActual, 0);
  // Without this call a packet at 9.0 would be far outside the tolerance and count as a second
  // re-base. The count itself survives the reset and stays at 1.
  c.reiniciar();
  const auto otra = c.procesar(canales, 441, 44100, 9.0);
  ASSERT_TRUE(otra);
  EXPECT_EQ(c.resincronias(), 1);
  EXPECT_DOUBLE_EQ(otra->tiempo, 9.0);
}

TEST(ConvertidorAudioCaptura, HuecosPequenosSeguidosSoloRebasanConDesvioMaximo) {
  // Packets each 6 ms after the previous one's end: every gap is within the
  // tolerance, so the line joins them, and the line falls behind the
  // packets by 6 ms each time. Bounded, it re-bases once past 20 ms behind.
  std::vector<float> x(480, 0.1F);
  const float* canales[] = {x.data(), x.data()};
  for (const double desvio : {std::numeric_limits<double>::infinity(), 0.02}) {
    SCOPED_TRACE(desvio);
    ConvertidorAudioCaptura c;
    c.desvioMaximo = desvio;
    double peor = 0;
    for (int p = 0; p < 20; ++p) {
      // Packets last 10 ms and start 16 ms apart. The tolerance is measured from the previous
      // packet's end, not from the output line, so without a bound the lag may grow to 19 × 6 =
      // 114 ms, beyond the 100 ms tolerance, and still not re-base.
      const double t = 1.0 + p * 0.016;
      const auto bloque = c.procesar(canales, 480, 48000, t);
      ASSERT_TRUE(bloque);
      peor = std::max(peor, t - bloque->tiempo);
    }
    if (std::isinf(desvio)) {
      EXPECT_EQ(c.resincronias(), 0);
      EXPECT_NEAR(peor, 19 * 0.006, 1e-9);
    } else {
      // The lag goes 6, 12, 18 and then 24 ms, which passes the 20 ms bound, so packets 4, 8, 12
      // and 16 re-base and the worst lag left in a block is 18 ms.
      EXPECT_EQ(c.resincronias(), 4);  // at 24 ms behind: every fourth packet
      EXPECT_LE(peor, desvio + 1e-9);
    }
  }
}

TEST(ConvertidorAudioCaptura, LaVelocidadEscalaLaFrecuenciaDeEntrada) {
  for (const double velocidad : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(velocidad);
    ConvertidorAudioCaptura c;
    c.velocidad = velocidad;
    std::vector<float> x(4410, 0.1F);
    const float* canales[] = {x.data(), x.data()};
    std::int64_t salida = 0;
    for (int p = 0; p < 100; ++p) {
      // Packet times are spaced by the effective duration: at speed 0.5 the rate is 22050 Hz and
      // 4410 frames last 0.2 s. Spacing them by the stated rate would open gaps or overlaps and
      // spoil the re-base count.
      const auto b = c.procesar(canales, 4410, 44100, 1.0 + p * 0.1 / velocidad);
      if (b) salida += b->muestras();
    }
    EXPECT_DOUBLE_EQ(c.ultimaFrecuenciaReal(), 44100 * velocidad);
    // Speed 0.5 yields about 960000 samples, 1.0 yields 480000 and 2.0 yields 240000. The margin
    // of 100 covers what the resampler still holds at the end.
    EXPECT_NEAR(static_cast<double>(salida), 441000.0 * 48000 / (44100 * velocidad), 100);
    EXPECT_EQ(c.resincronias(), 0);
  }
}

struct CasoContinuidad {
  std::string nombre;
  double frecuencia;
  int canales;
  bool noIntercalado;
};

// 60 simulated seconds of 10 ms packets whose times jitter by up to 4 ms:
// every block must start exactly where the previous one ended and the output
// must hold 60 s of 48 kHz audio, less only the resampler's delay.
TEST(ConvertidorAudioCaptura, SesentaSegundosSinHuecosNiSolapesEnCadaFormato) {
  const CasoContinuidad casos[] = {
      {"s16le", 44100, 2, false}, {"float32le", 48000, 6, true}, {"float32le", 44100, 6, true},
      {"s24le", 96000, 2, false}, {"u8", 22050, 1, false},       {"s32be", 32000, 4, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre + " " + std::to_string(caso.frecuencia) + " x" + std::to_string(caso.canales));
    auto formato = FormatoPCM::desdeNombre(caso.nombre, caso.frecuencia, caso.canales);
    ASSERT_TRUE(formato);
    // Taken while `bytesPorMarco` still covers the whole interleaved frame, 6 / 2 = 3 for stereo
    // s24le. The block below overwrites that field with the size of one channel.
    const int bytesMuestra = formato->bytesPorMarco / caso.canales;
    if (caso.noIntercalado) {
      formato->noIntercalado = true;
      formato->bytesPorMarco = bytesMuestra;
    }
    // The division truncates: 22050 Hz gives 220 frames, not 220.5. Packet times and the expected
    // total are therefore both worked out from `marcos`, not from a nominal 10 ms.
    const auto marcos = static_cast<std::int64_t>(caso.frecuencia / 100);
    ConvertidorAudioCaptura c;
    // All channels carry the same tone, so averaging them leaves it unchanged whatever their
    // number.
    c.modo = ModoCanalesCaptura::mezcla();
    std::vector<unsigned char> datos(static_cast<std::size_t>(marcos * caso.canales * bytesMuestra), 0);
    // Runs on across packets. Restarting it would break the tone's phase at a packet edge whenever
    // a packet does not hold a whole number of cycles.
    std::int64_t fase = 0;
    std::optional<double> fin;
    std::int64_t total = 0;
    for (int p = 0; p < 6000; ++p) {
      // A 1 kHz tone on every channel.
      for (std::int64_t k = 0; k < marcos; ++k, ++fase) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(fase) / caso.frecuencia);
        const auto b = codificar(caso.nombre, v);
        for (int ch = 0; ch < caso.canales; ++ch) {
          // Separate channels lie one after another, `marcos` samples each; interleaved ones
          // alternate within a frame. In stereo s24le, channel 1 of frame 2 starts at byte (2 × 2
          // + 1) × 3 = 15.
          const auto pos = caso.noIntercalado ? (ch * marcos + k) * bytesMuestra : (k * caso.canales + ch) * bytesMuestra;
          std::memcpy(datos.data() + pos, b.data(), b.size());
        }
      }
      std::vector<BufferPCM> lista;
      if (caso.noIntercalado) {
        for (int ch = 0; ch < caso.canales; ++ch)
          lista.push_back({datos.data() + ch * marcos * bytesMuestra, static_cast<std::size_t>(marcos * bytesMuestra), 1});
      } else {
        lista.push_back({datos.data(), datos.size(), caso.canales});
      }
      // Steps through the nine offsets from -4 to +4 ms in mixed order: -4, 3, 1, -1 and so on.
      // The first packet is 4 ms early and sets the line there, so later ones stray up to 8 ms
      // from it.
      const double jitter = ((p * 7) % 9 - 4) * 0.001;
      const double t = 100.0 + static_cast<double>(p * marcos) / caso.frecuencia + jitter;
      const auto bloque = c.procesar(lista, *formato, marcos, t);
      ASSERT_TRUE(bloque) << p;
      if (fin) {
        ASSERT_NEAR(bloque->tiempo, *fin, 1e-9) << "gap or overlap at packet " << p;
      }
      fin = bloque->tiempo + static_cast<double>(bloque->muestras()) / 48000;
      total += bloque->muestras();
      if (p == 5999) {
        // Times and counts say nothing about content, so the last block must still carry the 1 kHz
        // tone.
        const auto& l = bloque->l;
        EXPECT_GT(pruebas::potenciaTono(l.data(), l.size(), 1000, 48000), 0.1);
      }
    }
    EXPECT_EQ(c.resincronias(), 0);
    // At 44100 Hz this is 2880000 samples; at 22050 Hz the shorter packets make it about 2873469.
    // The total may exceed it by one for rounding, but may fall short by the resampler's delay.
    const double esperado = 6000.0 * static_cast<double>(marcos) * 48000 / caso.frecuencia;
    EXPECT_LE(static_cast<double>(total), esperado + 1);
    EXPECT_GT(static_cast<double>(total), esperado - 100);
  }
}

}  // namespace
}  // namespace travia
