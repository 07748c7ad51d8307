/*
 * Packets enter through agregar, which turns them into timestamped FLV bodies in pendientes_, and
 * leave through sacar, which cuts them into chunks. The caller asks puedeSacar first, and later
 * reports the batch to loteEnviado and the peer's progress to confirmar. Sent messages stay as
 * emptied slots before cabeza_ until compactar, aclarar or vaciar removes them, so pending work is
 * counted from cabeza_. A key-frame wait gates video, while baseDts_ gates audio and sets time 0.
 */
#include "streaming/rtmp/ColaEnvioRTMP.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "streaming/rtmp/EtiquetasFLVRTMP.h"

namespace travia {

namespace {

// Halves go away from zero, as the wire timestamps expect.
std::int64_t redondear(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

std::int64_t ColaEnvioRTMP::presupuesto(int kbpsVideo, int kbpsAudio) {
  const std::int64_t porSegundo = (std::int64_t{kbpsVideo} + kbpsAudio) * 1000 / 8;
  // For 1000 + 128 kbit/s, half a second is 70500 bytes, so the floor of 131072 applies.
  return std::max<std::int64_t>(131072, porSegundo / 2);
}

int ColaEnvioRTMP::vaciar() {
  int perdidos = 0;
  // Slots before cabeza_ are skipped because sacar already recorded their video frames in
  // porConfirmar_.
  for (std::size_t k = cabeza_; k < pendientes_.size(); ++k) perdidos += pendientes_[k].esVideo ? 1 : 0;
  perdidos += static_cast<int>(porConfirmar_.size());
  porConfirmar_.clear();
  pendientes_.clear();
  cabeza_ = 0;
  bytesPendientes_ = 0;
  videosNoClavePendientes_ = 0;
  bytesEnVuelo_ = 0;
  esperarClave();
  return perdidos;
}

void ColaEnvioRTMP::esperarClave(bool contarPerdidos) {
  esperandoClave_ = true;
  esperaPorCongestion_ = contarPerdidos;
  esperaDePublicacion_ = contarPerdidos;
  // Without a base, audio is refused too until the next key frame.
  baseDts_.reset();
}

void ColaEnvioRTMP::loteEnviado(std::int64_t tamano) { bytesEnVuelo_ -= tamano; }

int ColaEnvioRTMP::confirmar(std::uint64_t bytes) {
  int videos = 0;
  // End positions were pushed in sending order, so the first one beyond bytes ends the search.
  for (; !porConfirmar_.empty() && porConfirmar_.front() <= bytes; porConfirmar_.pop_front()) ++videos;
  return videos;
}

int ColaEnvioRTMP::agregar(const Paquete& p, bool audioEstereo) {
  const bool esVideo = p.tipo == Paquete::Tipo::video;
  if (esVideo && esperandoClave_) {
    if (!p.clave) return esperaPorCongestion_ ? 1 : 0;
    esperandoClave_ = false;
    esperaPorCongestion_ = false;
    esperaDePublicacion_ = false;
    // After congestion the base is still set, so timestamps continue instead of restarting at 0.
    if (!baseDts_) baseDts_ = p.dts;
  }
  // Audio up to half a millisecond early is kept, and the clamp below holds its timestamp at 0.
  if (!esVideo && (!baseDts_ || p.dts < *baseDts_ - 0.0005)) return 0;
  if (!baseDts_) return 0;

  EtiquetaFLV f;
  f.marcaTiempo = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(redondear((p.dts - *baseDts_) * 1000.0), 0, std::numeric_limits<std::uint32_t>::max()));
  f.dts = p.dts;
  f.esVideo = esVideo;
  if (esVideo) {
    // The limits fit FLV's signed 24-bit composition time; pts 10.0667 with dts 10.0 gives 67.
    const auto composicion = std::clamp<std::int64_t>(redondear((p.pts - p.dts) * 1000.0), -8000000, 8000000);
    f.tipo = MensajeRTMP::tipoVideo;
    f.clave = p.clave;
    f.cuerpo = EtiquetasFLVRTMP::video(p.clave, 1, static_cast<std::int32_t>(composicion), p.datos);
  } else {
    f.tipo = MensajeRTMP::tipoAudio;
    f.cuerpo = EtiquetasFLVRTMP::audio(1, p.datos, audioEstereo);
  }
  bytesPendientes_ += static_cast<std::int64_t>(f.cuerpo.size());
  if (esVideo && !f.clave) ++videosNoClavePendientes_;
  pendientes_.push_back(std::move(f));

  if (segundosEnCola() <= segundosMaximos_) return 0;
  // Set here rather than through esperarClave, which would reset baseDts_ and stop audio.
  esperandoClave_ = true;
  esperaPorCongestion_ = true;
  esperaDePublicacion_ = false;
  return aclarar();
}

// Every pending inter frame goes: without them the rest of the group of
// pictures cannot be decoded anyway, and video resumes at the next key frame.
int ColaEnvioRTMP::aclarar() {
  // While key frames and audio alone exceed the limit, this avoids rebuilding the vector on each
  // packet.
  if (videosNoClavePendientes_ == 0) return 0;
  std::vector<EtiquetaFLV> quedan;
  quedan.reserve(pendientes_.size() - cabeza_);
  int quitados = 0;
  bytesPendientes_ = 0;
  for (std::size_t k = cabeza_; k < pendientes_.size(); ++k) {
    auto& e = pendientes_[k];
    if (e.esVideo && !e.clave) {
      ++quitados;
      continue;
    }
    bytesPendientes_ += static_cast<std::int64_t>(e.cuerpo.size());
    quedan.push_back(std::move(e));
  }
  pendientes_ = std::move(quedan);
  cabeza_ = 0;
  videosNoClavePendientes_ = 0;
  return quitados;
}

bool ColaEnvioRTMP::puedeSacar(std::int64_t presupuesto) const {
  return cabeza_ < pendientes_.size() && bytesEnVuelo_ < presupuesto;
}

ColaEnvioRTMP::Lote ColaEnvioRTMP::sacar(const TroceadorChunksRTMP& troceador, std::uint32_t idFlujo,
                                         std::uint8_t canalVideo, std::uint8_t canalAudio, std::int64_t tamanoLote,
                                         std::uint64_t inicio) {
  Lote lote;
  // Size is tested before each message, so a batch can overshoot by one whole message.
  while (cabeza_ < pendientes_.size() && static_cast<std::int64_t>(lote.bytes.size()) <= tamanoLote) {
    EtiquetaFLV& e = pendientes_[cabeza_++];
    Bytes cuerpo = std::move(e.cuerpo);
    e.cuerpo = Bytes{};
    bytesPendientes_ -= static_cast<std::int64_t>(cuerpo.size());
    if (e.esVideo) {
      if (!e.clave) --videosNoClavePendientes_;
      ++lote.videos;
    }
    troceador.trocearEn(MensajeRTMP{e.tipo, idFlujo, e.marcaTiempo, std::move(cuerpo)},
                        e.esVideo ? canalVideo : canalAudio, lote.bytes);
    // Taken after chunking, so the position includes chunk headers and any audio earlier in the
    // batch.
    if (e.esVideo) porConfirmar_.push_back(inicio + lote.bytes.size());
  }
  bytesEnVuelo_ += static_cast<std::int64_t>(lote.bytes.size());
  return lote;
}

void ColaEnvioRTMP::compactar() {
  // With 520 of 600 slots sent, 80 move to the front; fewer elements are moved than erased.
  if (cabeza_ > 512 && pendientes_.size() < 2 * cabeza_) {
    pendientes_.erase(pendientes_.begin(), pendientes_.begin() + static_cast<std::ptrdiff_t>(cabeza_));
    cabeza_ = 0;
  }
}

double ColaEnvioRTMP::segundosEnCola() const {
  return cabeza_ < pendientes_.size() ? std::max(0.0, pendientes_.back().dts - pendientes_[cabeza_].dts) : 0.0;
}

}  // namespace travia
