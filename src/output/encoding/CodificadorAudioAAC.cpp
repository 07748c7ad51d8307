/*
 * Turns the mixer's stereo blocks into timed AAC packets. Each block is placed on a timeline that
 * starts at the first block's time: gaps are filled with silence, overlaps are cut, and whole
 * packets go from the two channel queues through the converter to alPaquete. The queues, counters
 * and times are guarded by cerrojo_, which also lets another thread wait until the sound has
 * reached a given time. Once terminar has run, further blocks are ignored.
 */
#include "output/encoding/CodificadorAudioAAC.h"

#include <algorithm>
#include <cmath>

namespace travia {

using plataforma::ConvertidorAAC;

namespace {

constexpr int kObjetoAACLC = 2;
// Beyond 20 ms either way the timeline is corrected; within it, jitter is left alone.
constexpr std::int64_t kToleranciaDeriva = 960;
// At most 2 s of silence per block, so a stalled clock never makes one call
// encode an unbounded run.
constexpr std::int64_t kRellenoMaximo = 96000;
// The mixer hands a block every 21 ms; this long without one, it is not feeding the encoder any more.
constexpr auto kSinBloques = std::chrono::milliseconds(300);

}  // namespace

CodificadorAudioAAC::CodificadorAudioAAC(std::unique_ptr<ConvertidorAAC> convertidor)
    : convertidor_(std::move(convertidor)) {}

// The requested rate is held within 96…320 kbps, so 64 becomes 96. The value kept afterwards is
// the one the converter reports, which need not equal the request.
std::expected<std::unique_ptr<CodificadorAudioAAC>, ErrorCodificacion> CodificadorAudioAAC::crear(int bitrateKbps) {
  const int limitada = std::clamp(bitrateKbps, 96, 320);
  // FFmpeg's encoder takes any rate, so the limited rate itself is asked for.
  auto convertidor = ConvertidorAAC::crear(kFrecuencia, 2, static_cast<std::int64_t>(limitada) * 1000);
  if (!convertidor) {
    switch (convertidor.error()) {
      case ConvertidorAAC::Fallo::formatoPCM: return std::unexpected(ErrorCodificacion::audio("formato PCM"));
      case ConvertidorAAC::Fallo::formatoAAC: return std::unexpected(ErrorCodificacion::audio("formato AAC"));
      case ConvertidorAAC::Fallo::convertidor:
        return std::unexpected(ErrorCodificacion::audio("no se pudo crear el convertidor"));
    }
  }
  std::unique_ptr<CodificadorAudioAAC> c(new CodificadorAudioAAC(std::move(*convertidor)));
  c->bitrateKbps_ = static_cast<int>(c->convertidor_->bitrate() / 1000);
  if (int retardo = c->convertidor_->retardoMuestras(); retardo != 0) c->retardoMuestras_ = retardo;
  c->config_ = ConfigAudioCodificada{.frecuencia = kFrecuencia,
                                     .canales = 2,
                                     .bitrateKbps = c->bitrateKbps_,
                                     .asc = asc(kObjetoAACLC, kFrecuencia, 2)};
  return c;
}

// Packs object type, frequency index and channel count into two bytes, highest bits first. For
// object 2, 48000 Hz and 2 channels the index is 3, giving 0x1000 | 0x180 | 0x10 = 0x1190, so the
// bytes are 0x11 and 0x90. The index is the position in the table, whose order must not change; an
// unlisted frequency is described as 48000.
std::vector<std::uint8_t> CodificadorAudioAAC::asc(int objeto, int frecuencia, int canales) {
  static constexpr int kTabla[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
  int indice = 3;
  for (int i = 0; i < static_cast<int>(std::size(kTabla)); ++i) {
    if (kTabla[i] == frecuencia) indice = i;
  }
  const auto v = static_cast<std::uint16_t>(((objeto & 0x1F) << 11) | ((indice & 0x0F) << 7) | ((canales & 0x0F) << 3));
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Call it before the first block: codificar otherwise takes that block's time as the origin, and a
// later change shifts the packets that follow against those already sent.
void CodificadorAudioAAC::establecerOrigen(double origen) {
  std::lock_guard lock(cerrojo_);
  origen_ = origen;
}

CodificadorAudioAAC::Estadisticas CodificadorAudioAAC::estadisticas() const {
  std::lock_guard lock(cerrojo_);
  return estadisticas_;
}

// Where the sound received so far ends, counting both converted and queued samples. With a first
// sample at 10.0 s and 48000 samples at 48 kHz it is 11.0 s. Needs cerrojo_ held and a first block
// received.
double CodificadorAudioAAC::finEntrada() const {
  return *tiempoPrimeraMuestra_ + static_cast<double>(muestrasEntrada_ + enCola()) / kFrecuencia;
}

bool CodificadorAudioAAC::esperarSonidoHasta(double tiempo, std::chrono::milliseconds limite) {
  using Reloj = std::chrono::steady_clock;
  const auto fin = Reloj::now() + limite;
  std::unique_lock lock(cerrojo_);
  for (;;) {
    if (tiempoPrimeraMuestra_ && finEntrada() >= tiempo) return true;
    if (terminado_) return false;
    const auto bloques = bloquesEntrada_;
    // Each new block starts a fresh 300 ms wait, but the total never goes past the caller's limit.
    const auto hasta = std::min(fin, Reloj::now() + kSinBloques);
    if (!llegada_.wait_until(lock, hasta, [&] { return bloquesEntrada_ != bloques || terminado_; })) return false;
  }
}

void CodificadorAudioAAC::codificar(const BloqueAudio& bloque) {
  TRAVIA_COMPROBAR_SECUENCIA(colaMezclador_);
  std::unique_lock lock(cerrojo_);
  if (terminado_) return;
  const std::vector<float>& l = bloque.l;
  // When the right channel's length does not match, the left one serves for both, which keeps the
  // two queues equally long.
  const std::vector<float>& r = bloque.r.size() == bloque.l.size() ? bloque.r : bloque.l;
  if (!tiempoPrimeraMuestra_) {
    tiempoPrimeraMuestra_ = bloque.tiempo;
    if (!origen_) origen_ = bloque.tiempo;
  }
  const double esperado = finEntrada();
  // Drift in samples. A block 30 ms late gives 1440, beyond the tolerance, so 1440 zeros go in
  // before it; one 30 ms early loses its first 1440 samples, or all of them if it is shorter.
  // After a 5 s gap only 96000 of the 240000 missing samples are added, and the following blocks,
  // measured again, make up the rest.
  const auto deriva = static_cast<std::int64_t>(std::round((bloque.tiempo - esperado) * kFrecuencia));
  std::size_t saltar = 0;
  if (deriva > kToleranciaDeriva) {
    const auto relleno = std::min(deriva, kRellenoMaximo);
    colaL_.insert(colaL_.end(), static_cast<std::size_t>(relleno), 0.0f);
    colaR_.insert(colaR_.end(), static_cast<std::size_t>(relleno), 0.0f);
    estadisticas_.muestrasRelleno += relleno;
  } else if (deriva < -kToleranciaDeriva) {
    saltar = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(l.size()), -deriva));
    estadisticas_.muestrasDescartadas += static_cast<std::int64_t>(saltar);
  }
  colaL_.insert(colaL_.end(), l.begin() + static_cast<std::ptrdiff_t>(saltar), l.end());
  colaR_.insert(colaR_.end(), r.begin() + static_cast<std::ptrdiff_t>(saltar), r.end());
  bombearYEmitir(false);
  ++bloquesEntrada_;
  lock.unlock();
  llegada_.notify_all();
}

// Expects cerrojo_ to be held, so alPaquete runs under the lock and should return quickly. leido_
// advances through the queues and the used part is erased once at the end, not after each packet.
// If the converter refuses a packet, its samples stay queued for the next call.
void CodificadorAudioAAC::bombearYEmitir(bool final) {
  while (enCola() >= muestrasPorPaquete) {
    if (convertidor_->enviar(colaL_.data() + leido_, colaR_.data() + leido_) < 0) break;
    leido_ += muestrasPorPaquete;
    muestrasEntrada_ += muestrasPorPaquete;
    emitir();
  }
  colaL_.erase(colaL_.begin(), colaL_.begin() + leido_);
  colaR_.erase(colaR_.begin(), colaR_.begin() + leido_);
  leido_ = 0;
  if (final && convertidor_->terminarEntrada() >= 0) emitir();
}

// Hands over every access unit the encoder has ready.
void CodificadorAudioAAC::emitir() {
  while (convertidor_->recibir(salida_) == ConvertidorAAC::Recepcion::paquete) {
    // Counts empty and dropped packets too, because the number fixes the packet's place in time.
    const std::int64_t n = paquetesCodificador_++;
    if (salida_.empty()) continue;
    const double base = origen_.value_or(*tiempoPrimeraMuestra_);
    const double pts = *tiempoPrimeraMuestra_ +
                       static_cast<double>(n * muestrasPorPaquete - retardoMuestras_) / kFrecuencia - base;
    // Drops packets that end at or before the origin. With packets and delay both of 1024 samples
    // and the origin at the first sample, packet 0 covers -21 ms to 0 and is dropped, and packet 1
    // starts at 0. One that straddles the origin is kept with a negative time.
    if (!(pts + static_cast<double>(muestrasPorPaquete) / kFrecuencia > 0.0001)) continue;
    ++estadisticas_.paquetesSalida;
    estadisticas_.bytesSalida += static_cast<std::int64_t>(salida_.size());
    if (alPaquete) {
      alPaquete(Paquete{.tipo = Paquete::Tipo::audio, .datos = salida_, .pts = pts, .dts = pts, .clave = true});
    }
  }
}

void CodificadorAudioAAC::terminar() {
  std::lock_guard lock(cerrojo_);
  if (terminado_) return;
  terminado_ = true;
  llegada_.notify_all();
  if (!tiempoPrimeraMuestra_) return;
  // Only whole packets are sent, so the last partial one is filled up with silence; otherwise the
  // end of the sound would stay in the queue.
  const auto resto = enCola() % muestrasPorPaquete;
  if (resto != 0) {
    colaL_.insert(colaL_.end(), static_cast<std::size_t>(muestrasPorPaquete - resto), 0.0f);
    colaR_.insert(colaR_.end(), static_cast<std::size_t>(muestrasPorPaquete - resto), 0.0f);
  }
  bombearYEmitir(true);
}

}  // namespace travia
