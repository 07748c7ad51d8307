#include "streaming/rtmp/ColaEnvioRTMP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "streaming/rtmp/EtiquetasFLVRTMP.h"
#include "streaming/rtmp/LectorChunksRTMP.h"

namespace travia {
namespace {

constexpr std::uint8_t kCanalVideo = 6;
constexpr std::uint8_t kCanalAudio = 4;
constexpr std::int64_t kLote = 65535;
constexpr std::int64_t kSinLimite = std::int64_t{1} << 40;

Paquete paqueteVideo(double dts, bool clave, std::size_t bytes = 1000, double pts = -1) {
  return {Paquete::Tipo::video, std::vector<std::uint8_t>(bytes, 0x41), pts < 0 ? dts : pts, dts, clave};
}

Paquete paqueteAudio(double dts, std::size_t bytes = 200) {
  return {Paquete::Tipo::audio, std::vector<std::uint8_t>(bytes, 0x21), dts, dts, true};
}

// The messages a batch carries, read back as a server would.
std::vector<MensajeRTMP> mensajesDe(LectorChunksRTMP& lector, const Bytes& lote) {
  auto r = lector.agregar(lote);
  EXPECT_TRUE(r.has_value());
  return r ? *r : std::vector<MensajeRTMP>{};
}

TEST(ColaEnvioRTMP, PresupuestoEsMedioSegundoDelFlujoConUnMinimo) {
  struct Caso {
    int video, audio;
    std::int64_t esperado;
  };
  const Caso casos[] = {
      {6000, 160, 385000},  // the default stream: (6000 + 160) kbit/s is 770000 B/s
      {1000, 128, 131072},  // half a second is less than the floor
      {0, 0, 131072},      {2000, 160, 135000}, {50000, 320, 3145000},  // no ceiling
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.video << "+" << c.audio);
    EXPECT_EQ(ColaEnvioRTMP::presupuesto(c.video, c.audio), c.esperado);
  }
}

// Nothing goes before the first key frame, whose dts is time 0 for both
// kinds; the FLV bodies, types, times and channels reach the wire in order.
TEST(ColaEnvioRTMP, ElPrimerFotogramaClaveEsElCeroDeLosTiempos) {
  ColaEnvioRTMP cola(3);
  EXPECT_EQ(cola.agregar(paqueteVideo(9.9, false), true), 0) << "not congestion: nothing counted as lost";
  EXPECT_EQ(cola.agregar(paqueteAudio(9.95), true), 0);
  EXPECT_EQ(cola.mensajesPendientes(), 0u);
  cola.agregar(paqueteVideo(10.0, true, 1000, 10.0667), true);
  cola.agregar(paqueteAudio(9.9996), true);  // within half a millisecond before: kept at 0
  cola.agregar(paqueteAudio(10.0213), false);
  cola.agregar(paqueteVideo(10.0333, false), true);
  ASSERT_EQ(cola.mensajesPendientes(), 4u);

  TroceadorChunksRTMP troceador;
  const auto lote = cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, kLote);
  EXPECT_EQ(lote.videos, 2);
  EXPECT_EQ(cola.bytesEnVuelo(), static_cast<std::int64_t>(lote.bytes.size()));
  LectorChunksRTMP lector;
  const auto m = mensajesDe(lector, lote.bytes);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].tipo, MensajeRTMP::tipoVideo);
  EXPECT_EQ(m[0].marcaTiempo, 0u);
  EXPECT_EQ(m[0].datos, EtiquetasFLVRTMP::video(true, 1, 67, paqueteVideo(0, true).datos));
  EXPECT_EQ(m[1].tipo, MensajeRTMP::tipoAudio);
  EXPECT_EQ(m[1].marcaTiempo, 0u);
  EXPECT_EQ(m[2].marcaTiempo, 21u);
  EXPECT_EQ(m[2].datos, EtiquetasFLVRTMP::audio(1, paqueteAudio(0).datos, false));
  EXPECT_EQ(m[3].marcaTiempo, 33u);
  EXPECT_EQ(m[3].flujo, 1u);

  cola.loteEnviado(static_cast<std::int64_t>(lote.bytes.size()));
  EXPECT_TRUE(cola.vacia());
}

// Batches leave while less than the budget is in flight; a batch closes
// after the message that takes it past the batch size.
TEST(ColaEnvioRTMP, LotesMientrasLoQueVuelaNoLlegaAlPresupuesto) {
  ColaEnvioRTMP cola(3);
  cola.agregar(paqueteVideo(0, true, 30000), true);
  for (int i = 1; i < 60; ++i) cola.agregar(paqueteVideo(i / 30.0, false, 30000), true);
  const std::int64_t presupuesto = ColaEnvioRTMP::presupuesto(1000, 128);
  ASSERT_EQ(presupuesto, 131072);

  TroceadorChunksRTMP troceador;
  std::vector<std::int64_t> lotes;
  while (cola.puedeSacar(presupuesto)) {
    const auto antes = cola.bytesEnVuelo();
    const auto lote = cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, kLote);
    EXPECT_LT(antes, presupuesto);
    EXPECT_EQ(lote.videos, 3) << "30000-byte frames: the third passes 65535";
    lotes.push_back(static_cast<std::int64_t>(lote.bytes.size()));
  }
  ASSERT_EQ(lotes.size(), 2u) << "two batches of about 90 KB pass 128 KiB";
  EXPECT_GE(cola.bytesEnVuelo(), presupuesto);
  EXPECT_EQ(cola.mensajesPendientes(), 54u);

  cola.loteEnviado(lotes[0]);
  EXPECT_TRUE(cola.puedeSacar(presupuesto));
  EXPECT_EQ(
      cola.bytesEnCola(),
      cola.bytesEnVuelo() + 54 * static_cast<std::int64_t>(
                                     EtiquetasFLVRTMP::video(false, 1, 0, paqueteVideo(0, false, 30000).datos).size()));
}

// Past the limit in media time every pending inter frame goes, counted;
// then inter frames are lost one by one until a key frame; audio stays.
TEST(ColaEnvioRTMP, CongestionAclaraLosInterFramesHastaLaProximaClave) {
  ColaEnvioRTMP cola(3);
  int perdidos = 0;
  perdidos += cola.agregar(paqueteVideo(0, true), true);
  int interEncolados = 0;
  double t = 0;
  for (int i = 1; t <= 3.0; ++i) {
    t = i / 30.0;
    const bool clave = i % 60 == 0;
    perdidos += cola.agregar(paqueteAudio(t), true);
    perdidos += cola.agregar(paqueteVideo(t, clave), true);
    if (!clave && t <= 3.0) ++interEncolados;
  }
  // The frame at 3.033 s pushed the span past 3 s: it and all inter frames before it went.
  EXPECT_EQ(perdidos, interEncolados + 1);
  const std::size_t claves = 2, audios = 91;
  EXPECT_EQ(cola.mensajesPendientes(), claves + audios);

  // Still past the limit, since nothing left: a new key frame is taken but
  // the wait goes on.
  EXPECT_EQ(cola.agregar(paqueteVideo(3.0667, false), true), 1) << "waiting for a key frame";
  EXPECT_EQ(cola.agregar(paqueteAudio(3.0667), true), 0);
  EXPECT_EQ(cola.agregar(paqueteVideo(3.1, true), true), 0);
  EXPECT_EQ(cola.agregar(paqueteVideo(3.1333, false), true), 1) << "the span is still past 3 s";
  EXPECT_EQ(cola.mensajesPendientes(), claves + audios + 2);

  // Once the network has taken it all, the next key frame ends the wait.
  TroceadorChunksRTMP troceador;
  while (cola.puedeSacar(kSinLimite)) (void)cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, kLote);
  EXPECT_EQ(cola.agregar(paqueteVideo(3.1667, false), true), 1);
  EXPECT_EQ(cola.agregar(paqueteVideo(3.2, true), true), 0);
  EXPECT_EQ(cola.agregar(paqueteVideo(3.2333, false), true), 0);
  EXPECT_EQ(cola.mensajesPendientes(), 2u);
}

// Sent slots are dropped once there are more than 512 of them and they are
// most of the storage; what is left still leaves in order.
TEST(ColaEnvioRTMP, CompactaLasRanurasYaEnviadas) {
  ColaEnvioRTMP cola(100);
  cola.agregar(paqueteVideo(0, true, 100), true);
  for (int i = 1; i < 600; ++i) cola.agregar(paqueteAudio(i / 100.0, 10), true);
  TroceadorChunksRTMP troceador;
  LectorChunksRTMP lector;

  const auto tomar = [&](std::int64_t tamano) {
    auto lote = cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, tamano);
    cola.loteEnviado(static_cast<std::int64_t>(lote.bytes.size()));
    return mensajesDe(lector, lote.bytes);
  };
  // A batch closes after the message that takes it past its size: the
  // key frame and 499 audio messages, then 20 more.
  const auto enElCable = [&](const Paquete& p, std::uint8_t tipo) {
    const Bytes cuerpo = tipo == MensajeRTMP::tipoAudio ? EtiquetasFLVRTMP::audio(1, p.datos, true)
                                                        : EtiquetasFLVRTMP::video(true, 1, 0, p.datos);
    return static_cast<std::int64_t>(troceador.trocear(MensajeRTMP{tipo, 1, 0, cuerpo}, kCanalAudio).size());
  };
  const std::int64_t clave = enElCable(paqueteVideo(0, true, 100), MensajeRTMP::tipoVideo);
  const std::int64_t sonido = enElCable(paqueteAudio(0, 10), MensajeRTMP::tipoAudio);
  EXPECT_EQ(tomar(clave + 498 * sonido).size(), 500u);
  cola.compactar();
  EXPECT_EQ(cola.ranuras(), 600u) << "500 sent slots are not more than 512";
  EXPECT_EQ(tomar(19 * sonido).size(), 20u);
  cola.compactar();
  EXPECT_EQ(cola.ranuras(), 80u);
  EXPECT_EQ(cola.mensajesPendientes(), 80u);
  const auto resto = tomar(kSinLimite);
  ASSERT_EQ(resto.size(), 80u);
  EXPECT_EQ(resto.front().marcaTiempo, 5200u);
  EXPECT_EQ(resto.back().marcaTiempo, 5990u);
  EXPECT_TRUE(cola.vacia());
  cola.compactar();
  EXPECT_EQ(cola.ranuras(), 80u) << "fewer than 513 sent: kept";
}

TEST(ColaEnvioRTMP, VaciarOlvidaLoQueVuelaYEsperaOtraClave) {
  ColaEnvioRTMP cola(3);
  cola.agregar(paqueteVideo(5, true), true);
  cola.agregar(paqueteVideo(5.0333, false), true);
  TroceadorChunksRTMP troceador;
  (void)cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, 10);
  cola.agregar(paqueteAudio(5.05), true);
  EXPECT_GT(cola.bytesEnVuelo(), 0);
  cola.vaciar();
  EXPECT_TRUE(cola.vacia());
  EXPECT_EQ(cola.bytesEnCola(), 0);
  EXPECT_EQ(cola.agregar(paqueteVideo(6, false), true), 0);
  EXPECT_EQ(cola.agregar(paqueteAudio(6), true), 0);
  EXPECT_EQ(cola.mensajesPendientes(), 0u);
  cola.agregar(paqueteVideo(7, true), true);
  LectorChunksRTMP lector;
  const auto m = mensajesDe(lector, cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, kLote).bytes);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].marcaTiempo, 0u) << "the new key frame is time 0 again";
}

// Catches a frame counted as arrived before the peer has its last byte, or counted again once its connection
// is let go: each frame handed over ends where its chunks end in what the connection was given, commands
// before it included.
TEST(ColaEnvioRTMP, UnFotogramaLlegaCuandoElParTieneSuUltimoByte) {
  ColaEnvioRTMP cola(3);
  cola.agregar(paqueteVideo(0, true, 3000), true);
  cola.agregar(paqueteAudio(0.01), true);
  cola.agregar(paqueteVideo(1 / 30.0, false, 3000), true);
  cola.agregar(paqueteVideo(2 / 30.0, false, 3000), true);
  TroceadorChunksRTMP troceador;
  constexpr std::uint64_t kAntes = 3537;  // the handshake and the commands, given before the media
  const auto lote = cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, 4000, kAntes);
  ASSERT_EQ(lote.videos, 2) << "the batch closes past 4000 bytes";
  // Where each message ends, cut as the queue cuts it.
  auto largo = [&](const Paquete& p, bool video) {
    const auto cuerpo =
        video ? EtiquetasFLVRTMP::video(p.clave, 1, 0, p.datos) : EtiquetasFLVRTMP::audio(1, p.datos, true);
    return troceador
        .trocear(MensajeRTMP{video ? MensajeRTMP::tipoVideo : MensajeRTMP::tipoAudio, 1, 0, cuerpo},
                 video ? kCanalVideo : kCanalAudio)
        .size();
  };
  const std::uint64_t finPrimero = kAntes + largo(paqueteVideo(0, true, 3000), true);
  const std::uint64_t finSegundo =
      finPrimero + largo(paqueteAudio(0), false) + largo(paqueteVideo(0, false, 3000), true);
  ASSERT_EQ(finSegundo, kAntes + lote.bytes.size());
  const auto otro = cola.sacar(troceador, 1, kCanalVideo, kCanalAudio, 4000, finSegundo + 100);

  EXPECT_EQ(cola.confirmar(finPrimero - 1), 0);
  EXPECT_EQ(cola.confirmar(finPrimero), 1);
  EXPECT_EQ(cola.confirmar(finSegundo + 99), 1) << "the commands between batches are not a frame";
  EXPECT_EQ(cola.confirmar(finSegundo + 99), 0) << "counted once";
  EXPECT_EQ(cola.soltarPorConfirmar(), (std::deque<std::uint64_t>{finSegundo + 100 + otro.bytes.size()}));
  EXPECT_EQ(cola.confirmar(UINT64_MAX), 0) << "let go with its connection";
  EXPECT_EQ(cola.vaciar(), 0) << "nor lost here: its connection's end decides";
}

}  // namespace
}  // namespace travia
