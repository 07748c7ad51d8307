/*
 * Runs the H.264 encoder on drawn pictures and checks what an output would receive: key times,
 * drop counts, the avcC record, rate figures, real byte rates and decoded images. BancoVideoH264
 * records both callbacks and feeds frames from a pool. Most tests use its cuadro, which drains
 * after each frame so that the results can be read at once; the B-frame test paces its frames by
 * the counters instead, because draining would hide the encoder's delay. Decoding the output
 * closes the loop in the tests where picture content or frame order matters.
 */
#include "output/encoding/CodificadorVideoH264.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "platform/codec/AnexoB.h"
#include "platform/video/PoolBuffers.h"
#include "testing/Esperar.h"
#include "testing/encoding/DecodificadorH264.h"
#include "testing/encoding/LienzoFalso.h"

namespace travia {
namespace {

using plataforma::BufferPixeles;
using plataforma::FormatoPixel;

// An encoder with its callbacks recorded, fed one frame at a time so the
// depth-limited queue never drops in a test.
struct BancoVideoH264 {
  std::shared_ptr<CodificadorVideoH264> codificador;
  std::shared_ptr<plataforma::PoolBuffers> pool;
  std::mutex m;
  std::vector<ConfigVideoCodificada> configs;
  std::vector<Paquete> paquetes;
  // Index into `paquetes` at which each config was announced.
  std::vector<std::size_t> anunciosAntesDe;

  explicit BancoVideoH264(const AjustesCodificadorVideo& ajustes) {
    auto c = CodificadorVideoH264::crear(ajustes);
    if (!c) throw std::runtime_error(c.error().descripcion());
    codificador = *c;
    // Same size as the encoder and NV12: a buffer of another size or format is refused, as a later
    // test shows.
    pool = plataforma::PoolBuffers::crear(ajustes.ancho, ajustes.alto, FormatoPixel::nv12);
    // Both callbacks run on the session's output thread, so m guards the lists they fill. The size
    // stored with each config tells how many packets had come before it.
    codificador->alConfig = [this](const ConfigVideoCodificada& cfg) {
      std::lock_guard lock(m);
      configs.push_back(cfg);
      anunciosAntesDe.push_back(paquetes.size());
    };
    codificador->alPaquete = [this](const Paquete& p) {
      std::lock_guard lock(m);
      paquetes.push_back(p);
    };
  }

  // vaciar returns once the frame's packet has been delivered, so tests that feed through here can
  // read the lists without taking m. It also means the number only picks the drawing; the time
  // alone places the frame.
  void cuadro(int numero, double tiempo) {
    auto b = pool->sacar();
    pruebas::LienzoFalso::dibujar(*b, numero);
    codificador->codificar(b, tiempo);
    codificador->vaciar();
  }
};

AjustesCodificadorVideo pequeno() {
  AjustesCodificadorVideo a;
  a.ancho = 320;
  a.alto = 180;
  a.bitrateKbps = 1500;
  return a;
}

// Separates the two reasons for a key frame, the grid and forzarClave, from the reasons for a
// drop: a time that does not advance or lies before the origin. The counters must agree with the
// packets in every case.
TEST(CodificadorVideoH264, ClavesSoloEnLaRejillaYDescartesContados) {
  struct Caso {
    const char* nombre;
    std::vector<double> tiempos;
    std::optional<double> origen;
    int forzarAntesDe;  // index of the frame preceded by forzarClave, -1 for none
    std::vector<double> claves;  // key-frame times from the origin
    int descartados;
  };
  // Five seconds of frames, so the grid marks at 0, 2 and 4 s fall inside, and frame 15 lies at
  // 0.5 s.
  std::vector<double> treintaFps;
  for (int k = 0; k < 150; ++k) treintaFps.push_back(k / 30.0);
  // In the second case 1.985 s plus half a frame passes 2 s and takes that mark; 3.9 s reaches
  // only 3.9167, so 3.985 s takes the mark at 4 s and 4.1 s is left without a key. In the third,
  // the repeated 1/30 and the step back to 0.5/30 are the two drops. In the last, 9.9 s lies 0.1 s
  // before the origin, and the key stays due for the frame at 10 s.
  const Caso casos[] = {
      {"rejilla de 2 s; una clave forzada a 0,5 s no la mueve", treintaFps, std::nullopt, 15,
       {0.0, 0.5, 2.0, 4.0}, 0},
      // Catches a schedule that compares the frame time itself with the mark.
      {"1,985 s cae a menos de medio cuadro de 2 s: ya es clave, y la siguiente vence a los 4 s",
       {0.0, 1.985, 2.5, 3.9, 3.985, 4.1}, std::nullopt, -1, {0.0, 1.985, 3.985}, 0},
      {"tiempos repetidos o hacia atrás se descartan", {0.0, 1 / 30.0, 1 / 30.0, 0.5 / 30.0, 2 / 30.0},
       std::nullopt, -1, {0.0}, 2},
      {"un cuadro anterior al origen se descarta; el primero aceptado es clave", {9.9, 10.0, 10.0 + 1 / 30.0},
       10.0, -1, {0.0}, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    BancoVideoH264 banco(pequeno());
    if (c.origen) banco.codificador->establecerOrigen(*c.origen);
    for (std::size_t i = 0; i < c.tiempos.size(); ++i) {
      // An index of -1 matches no frame, so such a case runs on the grid alone.
      if (static_cast<int>(i) == c.forzarAntesDe) banco.codificador->forzarClave();
      banco.cuadro(static_cast<int>(i), c.tiempos[i]);
    }
    std::vector<double> claves;
    double anterior = -1;
    for (const auto& p : banco.paquetes) {
      EXPECT_GT(p.pts, anterior) << "packets leave in time order without reordering";
      EXPECT_EQ(p.dts, p.pts);
      anterior = p.pts;
      if (p.clave) claves.push_back(p.pts);
    }
    ASSERT_EQ(claves.size(), c.claves.size());
    // Times were rounded to the 90 kHz clock on the way through, so one tick is the tolerance.
    for (std::size_t i = 0; i < claves.size(); ++i) EXPECT_NEAR(claves[i], c.claves[i], 1.0 / 90000);
    const auto e = banco.codificador->estadisticas();
    EXPECT_EQ(e.fotogramasDescartados, c.descartados);
    // The drops in these cases happen inside codificar, before a frame is counted as input, so
    // input plus drops equals the frames sent.
    EXPECT_EQ(e.fotogramasEntrada, static_cast<std::int64_t>(c.tiempos.size()) - c.descartados);
    EXPECT_EQ(e.fotogramasSalida, e.fotogramasEntrada);
    EXPECT_EQ(static_cast<std::int64_t>(banco.paquetes.size()), e.fotogramasSalida);
  }
}

// Peak signal-to-noise ratio in decibels between a tightly packed plane and one with row stride
// `paso`, reading every `salto`-th byte of the latter. A mean squared error of about 20.6 gives 35
// dB. Identical planes would divide by zero, so they return 99.
double psnr(const std::vector<std::uint8_t>& a, const std::uint8_t* b, int ancho, int alto, std::size_t paso,
            int salto = 1) {
  double suma = 0;
  for (int y = 0; y < alto; ++y) {
    for (int x = 0; x < ancho; ++x) {
      const double d = static_cast<double>(a[static_cast<std::size_t>(y) * ancho + x]) -
                       b[static_cast<std::size_t>(y) * paso + static_cast<std::size_t>(x * salto)];
      suma += d * d;
    }
  }
  const double mse = suma / (static_cast<double>(ancho) * alto);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The 1080p High-profile stream an output actually receives: its avcC, its
// length-prefixed access units, and pictures that decode back to the input.
TEST(CodificadorVideoH264, AltaDefinicionSeDecodificaFielmente) {
  AjustesCodificadorVideo ajustes;  // 1920x1080, 30 fps, CBR 6000 kbps, High
  BancoVideoH264 banco(ajustes);
  const std::string nombre = banco.codificador->nombreCodificador();
  // Which encoder opens depends on the machine: either name passes, but esHardware must agree with
  // it.
  EXPECT_TRUE(nombre == "libx264" || nombre == "h264_vaapi") << nombre;
  EXPECT_EQ(banco.codificador->esHardware(), nombre == "h264_vaapi");

  constexpr int kCuadros = 12;
  for (int k = 0; k < kCuadros; ++k) banco.cuadro(k, k / 30.0);
  ASSERT_EQ(banco.paquetes.size(), static_cast<std::size_t>(kCuadros));
  ASSERT_EQ(banco.configs.size(), 1u);
  EXPECT_EQ(banco.anunciosAntesDe[0], 0u) << "the configuration precedes the first access unit";
  const auto& cfg = banco.configs[0];
  EXPECT_EQ(cfg.ancho, 1920);
  EXPECT_EQ(cfg.alto, 1080);
  EXPECT_EQ(cfg.fps, 30);
  EXPECT_EQ(cfg.bitrateKbps, 6000);
  ASSERT_GE(cfg.avcC.size(), 8u);
  // Version 1, profile 0x64 (100, High), no constraint flags, level 0x28 (40, meaning 4.0), 4-byte
  // NAL lengths and one sequence set.
  const std::vector<std::uint8_t> cabecera{0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1};
  EXPECT_EQ(std::vector<std::uint8_t>(cfg.avcC.begin(), cfg.avcC.begin() + 6), cabecera);
  EXPECT_TRUE(banco.paquetes[0].clave);

  // The decoder gets its parameter sets from the record alone, so a wrong record fails here even
  // if the packets are right.
  auto decodificador = pruebas::DecodificadorH264::crear(cfg.avcC);
  ASSERT_TRUE(decodificador);
  std::vector<pruebas::ImagenYUV> imagenes;
  for (const auto& p : banco.paquetes) {
    // Every NAL unit sits behind a 4-byte length that lands exactly on the end,
    // with no start codes and no parameter sets in band.
    std::size_t i = 0;
    while (i + 4 <= p.datos.size()) {
      // The length is big-endian: 00 00 01 00 means 256 bytes, and the next unit then starts 260
      // bytes further on.
      const std::size_t n = (std::size_t{p.datos[i]} << 24) | (std::size_t{p.datos[i + 1]} << 16) |
                            (std::size_t{p.datos[i + 2]} << 8) | p.datos[i + 3];
      ASSERT_GT(n, 0u);
      const auto tipo = p.datos[i + 4] & 0x1F;
      // Types 7 and 8 are the sequence and picture parameter sets, which belong in the avcC
      // record.
      EXPECT_NE(tipo, 7);
      EXPECT_NE(tipo, 8);
      i += 4 + n;
    }
    ASSERT_EQ(i, p.datos.size());
    ASSERT_TRUE(decodificador->decodificar(p.datos, std::llround(p.pts * 90000), imagenes));
  }
  // A decoder may hold pictures back, so the count is only final after this call.
  ASSERT_TRUE(decodificador->terminar(imagenes));
  ASSERT_EQ(imagenes.size(), static_cast<std::size_t>(kCuadros));

  auto referencia = BufferPixeles::crear(1920, 1080, FormatoPixel::nv12);
  // There is no reordering in this stream, so picture k is compared with a fresh drawing of number
  // k.
  for (int k = 0; k < kCuadros; ++k) {
    SCOPED_TRACE(k);
    const auto& img = imagenes[static_cast<std::size_t>(k)];
    ASSERT_EQ(img.ancho, 1920);
    ASSERT_EQ(img.alto, 1080);
    pruebas::LienzoFalso::dibujar(*referencia, k);
    EXPECT_GT(psnr(img.y, referencia->plano(0), 1920, 1080, referencia->paso(0)), 35.0);
    // NV12 keeps chroma interleaved in plane 1 at half size each way: U starts at byte 0 and V at
    // byte 1, both with a step of 2 over 960x540 samples.
    EXPECT_GT(psnr(img.u, referencia->plano(1), 960, 540, referencia->paso(1), 2), 35.0);
    EXPECT_GT(psnr(img.v, referencia->plano(1) + 1, 960, 540, referencia->paso(1), 2), 35.0);
  }
}

// Builds records from hand-made parameter sets and compares them byte for byte, so a wrong count,
// length or order shows without running an encoder.
TEST(CodificadorVideoH264, RegistroAvcCDesdeLosConjuntos) {
  const std::vector<std::uint8_t> sps{0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9};
  const std::vector<std::uint8_t> sps2{0x67, 0x4D, 0x40, 0x1F, 0x01};
  const std::vector<std::uint8_t> pps{0x68, 0xEB, 0xE3, 0xCB};
  const std::vector<std::uint8_t> pps2{0x68, 0x01};
  struct Caso {
    const char* nombre;
    std::vector<std::vector<std::uint8_t>> conjuntos;
    std::optional<std::vector<std::uint8_t>> registro;
  };
  // One set of each kind gives 0xE1, length 00 06 and the sequence set, then count 01, length 00
  // 04 and the picture set. With two of each, the interleaved input is regrouped with sequence
  // sets first, 0xE2 and 02 become the counts, and the profile bytes still come from the first. A
  // 3-byte sequence set lacks the level byte, so there is no record.
  const Caso casos[] = {
      {"un SPS y un PPS", {sps, pps},
       std::vector<std::uint8_t>{0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x06, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9,
                                 0x01, 0x00, 0x04, 0x68, 0xEB, 0xE3, 0xCB}},
      {"perfil del primer SPS; conjuntos en su orden", {sps, pps, sps2, pps2},
       std::vector<std::uint8_t>{0x01, 0x64, 0x00, 0x28, 0xFF, 0xE2, 0x00, 0x06, 0x67, 0x64, 0x00, 0x28, 0xAC,
                                 0xD9, 0x00, 0x05, 0x67, 0x4D, 0x40, 0x1F, 0x01, 0x02, 0x00, 0x04, 0x68, 0xEB,
                                 0xE3, 0xCB, 0x00, 0x02, 0x68, 0x01}},
      {"menos de dos conjuntos", {sps}, std::nullopt},
      {"sin SPS", {pps, pps2}, std::nullopt},
      {"SPS de menos de 4 bytes", {{0x67, 0x64, 0x00}, pps}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(CodificadorVideoH264::avcC({c.conjuntos}), c.registro);
  }
}

// Compares the figures the session reports with those asked for, which catches a wrong unit or a
// skipped limit that the mode text alone would not show.
TEST(CodificadorVideoH264, ControlDeTasaPorModo) {
  struct Caso {
    const char* nombre;
    ControlTasaVideo modo;
    int kbps;
    std::optional<int> pico;
    int calidad;
    std::string efectivo;
    plataforma::TasaVigenteH264 tasa;
  };
  // The figures are bitrate, maximum, buffer, crf and whether the rate is constant. A request of
  // 80 kbps runs at 100000 bits per second. The largest storable rate would peak at 3221225470
  // kbps after the 3/2, so average and peak both end at 2147483647. A quality of 150 gives the 1.0
  // that 100 would, yet its text keeps 150.
  const Caso casos[] = {
      {"CBR", ControlTasaVideo::cbr, 6000, std::nullopt, 65, "CBR (ConstantBitRate)",
       {6000000, 6000000, 6000000, -1, true}},
      {"CBR por debajo del suelo de 100 kbps", ControlTasaVideo::cbr, 80, std::nullopt, 65,
       "CBR (ConstantBitRate)", {100000, 100000, 100000, -1, true}},
      // Peak 9000 kbps = 1125000 bytes over one second.
      {"VBR sin pico: pico de 1,5 veces", ControlTasaVideo::vbr, 6000, std::nullopt, 65, "VBR",
       {6000000, 9000000, 9000000, -1, false}},
      {"VBR con pico", ControlTasaVideo::vbr, 6000, 8000, 65, "VBR", {6000000, 8000000, 8000000, -1, false}},
      {"VBR sin pico con la mayor tasa guardable: el pico ni da la vuelta ni pasa del tope del codificador", ControlTasaVideo::vbr,
       2147483647, std::nullopt, 65, "VBR", {2147483647000, 2147483647000, 2147483647000, -1, false}},
      {"CRF por encima de 100 se limita", ControlTasaVideo::crf, 6000, std::nullopt, 150, "CRF (calidad 150)",
       {0, 0, 0, 12.0, false}},
      {"CRF 65", ControlTasaVideo::crf, 6000, std::nullopt, 65, "CRF (calidad 65)", {0, 0, 0, 22.5, false}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto ajustes = pequeno();
    ajustes.controlTasa = c.modo;
    ajustes.bitrateKbps = c.kbps;
    ajustes.bitrateMaximoKbps = c.pico;
    ajustes.calidad = c.calidad;
    BancoVideoH264 banco(ajustes);
    EXPECT_EQ(banco.codificador->modoTasaEfectivo(), c.efectivo);
    const auto t = banco.codificador->tasaVigente();
    EXPECT_EQ(t.bitrate, c.tasa.bitrate);
    EXPECT_EQ(t.maximo, c.tasa.maximo);
    EXPECT_EQ(t.buffer, c.tasa.buffer);
    // Quality reaches the session as a float fraction, and 0.65 has no exact float value.
    EXPECT_NEAR(t.crf, c.tasa.crf, 1e-4);
    EXPECT_EQ(t.constante, c.tasa.constante);
  }
}

// Catches a rate handed to x264 in the wrong unit or without its buffer: the
// bytes of 10 s of a moving picture must match the constant rate.
TEST(CodificadorVideoH264, CBRSeMantieneDiezSegundosYCambiaEnVivo) {
  auto ajustes = pequeno();
  ajustes.ancho = 640;
  ajustes.alto = 360;
  ajustes.bitrateKbps = 6000;
  BancoVideoH264 banco(ajustes);
  // The range is half-open, so a packet on a boundary counts in one window and not in both.
  auto bytesEntre = [&](double desde, double hasta) {
    std::int64_t bytes = 0;
    std::lock_guard lock(banco.m);
    for (const auto& p : banco.paquetes) {
      if (p.pts >= desde && p.pts < hasta) bytes += static_cast<std::int64_t>(p.datos.size());
    }
    return bytes;
  };
  for (int k = 0; k < 300; ++k) banco.cuadro(k, k / 30.0);
  // Bytes times 8 over 10 s, in thousands: 6000 kbps means about 7500000 bytes, and 10 percent
  // either way is accepted.
  const double kbps = static_cast<double>(bytesEntre(0, 10)) * 8.0 / 10.0 / 1000.0;
  EXPECT_NEAR(kbps, 6000, 600);

  // The encoder keeps running and the frame times go on from 10 s, so only the rate differs
  // between the two parts.
  banco.codificador->cambiarBitrate(2000);
  for (int k = 300; k < 450; ++k) banco.cuadro(k, k / 30.0);
  // x264's rate buffer needs a moment to empty out the old rate; judge the last 4 s.
  const double despues = static_cast<double>(bytesEntre(11, 15)) * 8.0 / 4.0 / 1000.0;
  // 2000 kbps over the window from 11 s to 15 s is 1000000 bytes, again within 10 percent.
  EXPECT_NEAR(despues, 2000, 200);
  EXPECT_EQ(banco.configs.size(), 1u) << "a live bitrate change announces nothing";
  EXPECT_EQ(banco.codificador->config()->bitrateKbps, 2000);
}

// With frame reordering the encoder holds frames back: vaciar must still hand
// over every submitted frame, and the stream must go on afterwards with
// decoding times that keep rising and never pass presentation times.
TEST(CodificadorVideoH264, VaciarConFotogramasBYSeguir) {
  auto ajustes = pequeno();
  ajustes.fotogramasB = true;
  ajustes.prioridadVelocidad = false;
  BancoVideoH264 banco(ajustes);
  auto pool = banco.pool;
  // Frames go in directly and not through cuadro, whose drain after each frame would leave nothing
  // held back. The assertion inside only leaves this lambda; a failure still shows in the packet
  // counts checked later.
  auto enviar = [&](int desde, int hasta) {
    for (int k = desde; k < hasta; ++k) {
      auto b = pool->sacar();
      pruebas::LienzoFalso::dibujar(*b, k);
      banco.codificador->codificar(b, k / 30.0);
      // Paced without draining, so the encoder's own delay (two held frames
      // with two B-frames) shows, and with at most two frames in flight the
      // depth-3 queue never fills.
      ASSERT_TRUE(pruebas::esperarQue(
          [&] {
            const auto e = banco.codificador->estadisticas();
            return e.fotogramasEntrada - e.fotogramasSalida <= 2;
          },
          std::chrono::seconds(10)))
          << "the encoder stopped handing frames over";
    }
  };
  enviar(0, 12);
  // Frames the encoder was holding must come out here, which makes the count exactly 12 before
  // more are sent.
  banco.codificador->vaciar();
  EXPECT_EQ(banco.paquetes.size(), 12u);
  enviar(12, 24);
  // terminar drains as well, so the second batch is complete without another vaciar.
  banco.codificador->terminar();
  ASSERT_EQ(banco.paquetes.size(), 24u);
  EXPECT_EQ(banco.codificador->estadisticas().fotogramasDescartados, 0);

  bool reordenado = false;
  std::set<double> pts;
  for (std::size_t i = 0; i < banco.paquetes.size(); ++i) {
    const auto& p = banco.paquetes[i];
    EXPECT_LE(p.dts, p.pts + 1e-9);
    if (i > 0) {
      // Packets leave in decoding order, so decoding times must rise from one to the next, across
      // the drain too, while presentation times may step back.
      EXPECT_GT(p.dts, banco.paquetes[i - 1].dts);
    }
    reordenado = reordenado || p.dts < p.pts - 1e-9;
    pts.insert(p.pts);
  }
  EXPECT_TRUE(reordenado) << "B-frames were asked for";
  // A set drops duplicates, so 24 entries prove that no two packets share a presentation time.
  EXPECT_EQ(pts.size(), 24u);

  auto decodificador = pruebas::DecodificadorH264::crear(banco.configs.back().avcC);
  ASSERT_TRUE(decodificador);
  std::vector<pruebas::ImagenYUV> imagenes;
  for (const auto& p : banco.paquetes) {
    ASSERT_TRUE(decodificador->decodificar(p.datos, std::llround(p.pts * 90000), imagenes));
  }
  ASSERT_TRUE(decodificador->terminar(imagenes));
  EXPECT_EQ(imagenes.size(), 24u);
}

// Catches a frame of another size reaching x264, which would read past its
// planes, and a key frame lost with a refused one.
TEST(CodificadorVideoH264, BufferDeOtroTamanoSeRechazaSinPerderLaClave) {
  BancoVideoH264 banco(pequeno());
  banco.cuadro(0, 0.0);
  banco.codificador->forzarClave();
  // The first buffer has the wrong size and the second the wrong pixel format. Both have valid
  // times, so codificar accepts them and clears the forced-key flag with the first; the session
  // refuses them afterwards and has to carry the key over to the next good frame.
  banco.codificador->codificar(BufferPixeles::crear(160, 90, FormatoPixel::nv12), 1 / 30.0);
  banco.codificador->codificar(BufferPixeles::crear(320, 180, FormatoPixel::bgra), 2 / 30.0);
  banco.cuadro(3, 3 / 30.0);
  banco.cuadro(4, 4 / 30.0);
  const auto e = banco.codificador->estadisticas();
  // Both drops are counted in recibir, which is told of the refusals; the packets left are frames
  // 0, 3 and 4.
  EXPECT_EQ(e.fotogramasDescartados, 2);
  ASSERT_EQ(banco.paquetes.size(), 3u);
  EXPECT_TRUE(banco.paquetes[1].clave) << "the forced key moves to the next frame that is encoded";
  EXPECT_FALSE(banco.paquetes[2].clave);
}

// The second frame meets an empty session pointer, so codificar returns before touching a counter:
// it is neither input nor a drop. The vaciar inside cuadro also finds nothing to drain and
// returns.
TEST(CodificadorVideoH264, TrasTerminarNoSeCuentaNiSeCodifica) {
  BancoVideoH264 banco(pequeno());
  banco.cuadro(0, 0.0);
  banco.codificador->terminar();
  banco.cuadro(1, 1 / 30.0);
  const auto e = banco.codificador->estadisticas();
  EXPECT_EQ(e.fotogramasEntrada, 1);
  EXPECT_EQ(e.fotogramasDescartados, 0);
  EXPECT_EQ(banco.paquetes.size(), 1u);
}

}  // namespace
}  // namespace travia
