/*
 * Feeds synthetic stereo blocks to the AAC encoder and checks the times, counts and sizes of what
 * comes back through alPaquete. Banco joins an encoder to a list of packets and sets the origin
 * before the first block. Since codificar calls alPaquete before it returns, the tests read that
 * list straight afterwards, with no waiting. Expected figures follow from packets of 1024 samples
 * at 48 kHz and a priming delay of one packet.
 */
#include "output/encoding/CodificadorAudioAAC.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace travia {
namespace {

// About 21.33 ms; blocks of the default length placed this far apart follow each other without a
// gap.
constexpr double kPaquete = 1024.0 / 48000.0;

// `tiempo` is when the first sample sounds. A negative muestrasDerecha keeps both channels equal,
// while 10 cuts the right one to 10 samples and leaves the left at full length.
BloqueAudio bloque(double tiempo, int muestras = 1024, int muestrasDerecha = -1) {
  BloqueAudio b;
  b.tiempo = tiempo;
  for (int i = 0; i < muestras; ++i) b.l.push_back(0.25f * static_cast<float>(std::sin(i * 0.05)));
  b.r = b.l;
  if (muestrasDerecha >= 0) b.r.resize(static_cast<std::size_t>(muestrasDerecha));
  return b;
}

struct Banco {
  std::unique_ptr<CodificadorAudioAAC> codificador;
  std::vector<Paquete> paquetes;
  explicit Banco(double origen) {
    auto c = CodificadorAudioAAC::crear(160);
    if (!c) throw std::runtime_error(c.error().descripcion());
    codificador = std::move(*c);
    codificador->establecerOrigen(origen);
    // The lambda keeps this, so a Banco must stay where it was built.
    codificador->alPaquete = [this](const Paquete& p) { paquetes.push_back(p); };
  }
};

TEST(CodificadorAudioAAC, ConfiguracionYTasaAceptada) {
  // Five bits of object type, four of rate index, four of channels and three zero bits: 2, index 3
  // and 2 give 00010 0011 0010 000, which is 0x11 0x90.
  EXPECT_EQ(CodificadorAudioAAC::asc(2, 48000, 2), (std::vector<std::uint8_t>{0x11, 0x90}));
  EXPECT_EQ(CodificadorAudioAAC::asc(2, 44100, 1), (std::vector<std::uint8_t>{0x12, 0x08}));
  EXPECT_EQ(CodificadorAudioAAC::asc(2, 12345, 2), CodificadorAudioAAC::asc(2, 48000, 2)) << "unknown rates take index 3";
  struct Caso {
    int pedida;
    int aceptada;
  };
  for (const auto& c : {Caso{160, 160}, Caso{500, 320}, Caso{64, 96}}) {
    SCOPED_TRACE(c.pedida);
    auto codificador = CodificadorAudioAAC::crear(c.pedida);
    ASSERT_TRUE(codificador);
    const auto& cfg = (*codificador)->config();
    EXPECT_EQ(cfg, (ConfigAudioCodificada{48000, 2, c.aceptada, {0x11, 0x90}}));
    EXPECT_EQ((*codificador)->bitrateKbps(), c.aceptada);
    EXPECT_EQ((*codificador)->retardoMuestras(), 1024) << "FFmpeg's encoder primes with one frame";
  }
}

// The timeline against the media clock: late blocks get silence, early blocks
// lose their head, and jitter under 20 ms is left alone.
TEST(CodificadorAudioAAC, DerivaCorregidaContraElReloj) {
  struct Caso {
    const char* nombre;
    std::vector<BloqueAudio> bloques;
    std::int64_t relleno;
    std::int64_t descartadas;
  };
  const double t0 = 100.0;
  std::vector<BloqueAudio> parada{bloque(t0)};
  // Five seconds without audio, then blocks on time again: 2 s of silence per block at most.
  for (int i = 0; i < 4; ++i) parada.push_back(bloque(t0 + kPaquete + 5.0 + i * kPaquete));
  // Lateness is measured from where the first block ends, t0 + kPaquete: 30 ms is 1440 samples. 50
  // ms early is 2400, more than the block holds, so only its 1024 count as dropped; 25 ms early
  // takes 1200 of 2048 and keeps 848. The stop lacks 240000 samples, filled as 96000, 96000 and
  // 48000, and the fourth block needs none.
  const Caso casos[] = {
      {"30 ms tarde: 1440 muestras de silencio delante", {bloque(t0), bloque(t0 + kPaquete + 0.030)}, 1440, 0},
      {"15 ms tarde: nada", {bloque(t0), bloque(t0 + kPaquete + 0.015)}, 0, 0},
      {"50 ms antes: el bloque entero se descarta", {bloque(t0), bloque(t0 + kPaquete - 0.050)}, 0, 1024},
      {"25 ms antes de un bloque largo: se descartan 1200", {bloque(t0), bloque(t0 + kPaquete - 0.025, 2048)}, 0, 1200},
      {"parada de 5 s", parada, 96000 + 96000 + 48000, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Banco banco(t0);
    for (const auto& b : c.bloques) banco.codificador->codificar(b);
    const auto e = banco.codificador->estadisticas();
    EXPECT_EQ(e.muestrasRelleno, c.relleno);
    EXPECT_EQ(e.muestrasDescartadas, c.descartadas);
  }
}

// Packet times carry the encoder's real priming delay: the first delivered
// packet starts exactly where the first sample lies, and priming output that
// ends at or before the origin never leaves.
TEST(CodificadorAudioAAC, TiemposConElRetardoDelCodificador) {
  struct Caso {
    const char* nombre;
    double primeraMuestraTrasOrigen;
    double primerPts;
  };
  // The first packet starts 1024 samples before the first sample. At offset 0 it ends on the
  // origin and is dropped; at 10 ms it runs from -11.33 ms to 10 ms, so it is kept with a negative
  // time.
  const Caso casos[] = {
      {"primera muestra en el origen: el paquete de cebado se queda fuera", 0.0, 0.0},
      {"primera muestra 10 ms tras el origen: el cebado empieza antes y acaba después", 0.010,
       0.010 - kPaquete},
      {"primera muestra 40 ms tras el origen", 0.040, 0.040 - kPaquete},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const double origen = 50.0;
    Banco banco(origen);
    for (int i = 0; i < 10; ++i) banco.codificador->codificar(bloque(origen + c.primeraMuestraTrasOrigen + i * kPaquete));
    ASSERT_GE(banco.paquetes.size(), 8u);
    EXPECT_NEAR(banco.paquetes[0].pts, c.primerPts, 1e-9);
    for (std::size_t i = 0; i < banco.paquetes.size(); ++i) {
      const auto& p = banco.paquetes[i];
      EXPECT_EQ(p.tipo, Paquete::Tipo::audio);
      EXPECT_TRUE(p.clave);
      EXPECT_EQ(p.dts, p.pts);
      EXPECT_GT(p.pts + kPaquete, 0.0001);
      EXPECT_NEAR(p.pts, c.primerPts + static_cast<double>(i) * kPaquete, 1e-9);
      EXPECT_FALSE(p.datos.size() >= 2 && p.datos[0] == 0xFF && (p.datos[1] & 0xF0) == 0xF0) << "no ADTS header";
    }
  }
}

TEST(CodificadorAudioAAC, TerminarRellenaYVacia) {
  const double origen = 10.0;
  Banco banco(origen);
  // 1500 samples: one whole packet and 476 queued; terminar adds 548 zeros.
  banco.codificador->codificar(bloque(origen, 1500));
  banco.codificador->terminar();
  // Input 2048 samples after 1024 of priming: three packets, the priming one dropped.
  ASSERT_EQ(banco.paquetes.size(), 2u);
  EXPECT_NEAR(banco.paquetes[0].pts, 0.0, 1e-9);
  EXPECT_NEAR(banco.paquetes[1].pts, kPaquete, 1e-9);
  // The counts cover delivered packets only, so the dropped priming packet adds neither to
  // paquetesSalida nor to bytesSalida.
  const auto e = banco.codificador->estadisticas();
  EXPECT_EQ(e.paquetesSalida, 2);
  std::int64_t bytes = 0;
  for (const auto& p : banco.paquetes) bytes += static_cast<std::int64_t>(p.datos.size());
  EXPECT_EQ(e.bytesSalida, bytes);
  banco.codificador->codificar(bloque(origen + 1));
  EXPECT_EQ(banco.paquetes.size(), 2u) << "an ended encoder takes no more blocks";
}

TEST(CodificadorAudioAAC, DerechaDeOtraLongitudUsaLaIzquierda) {
  Banco banco(0);
  // A short right channel must not shorten the block: 4096 samples plus 1024 of priming make five
  // packets, and the priming one ends at the origin.
  for (int i = 0; i < 4; ++i) banco.codificador->codificar(bloque(i * kPaquete, 1024, 10));
  banco.codificador->terminar();
  EXPECT_EQ(banco.paquetes.size(), 4u);
  EXPECT_EQ(banco.codificador->estadisticas().muestrasDescartadas, 0);
}

}  // namespace
}  // namespace travia
