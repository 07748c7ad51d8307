/*
 * Drives one H.264 compression session. crear configures and prepares it; codificar turns frame
 * times into stamps, picks the key frames and submits the buffers. Results return through recibir,
 * which builds the avcC record when the parameter sets change and then calls the owner's
 * callbacks. Both sides share their state under cerrojo_, and encoding and draining run on a
 * copied session pointer with the lock released, because recibir takes the same lock. Once
 * terminar has emptied the pointer, codificar ignores frames.
 */
#include "output/encoding/CodificadorVideoH264.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include <fmt/format.h>

namespace travia {

using plataforma::SesionCompresionH264;

namespace {

plataforma::PerfilCodecH264 perfilCodec(PerfilH264 p) {
  switch (p) {
    case PerfilH264::baseline: return plataforma::PerfilCodecH264::baseline;
    case PerfilH264::main: return plataforma::PerfilCodecH264::main;
    case PerfilH264::high: return plataforma::PerfilCodecH264::high;
  }
  return plataforma::PerfilCodecH264::high;
}

// The low five bits of a NAL unit's first byte hold its type: 0x67 & 0x1F is 7, a sequence
// parameter set.
constexpr std::uint8_t kTipoNAL = 0x1F;

}  // namespace

CodificadorVideoH264::CodificadorVideoH264(const AjustesCodificadorVideo& ajustes) : ajustes_(ajustes) {}

CodificadorVideoH264::~CodificadorVideoH264() {
  // Pending frames are not delivered from here, since the callback's weak pointer no longer locks
  // once destruction has begun. Call terminar first to receive them.
  if (sesion_) sesion_->invalidar();
}

std::expected<std::shared_ptr<CodificadorVideoH264>, ErrorCodificacion> CodificadorVideoH264::crear(
    const AjustesCodificadorVideo& ajustes) {
  std::shared_ptr<CodificadorVideoH264> c(new CodificadorVideoH264(ajustes));
  auto creada = SesionCompresionH264::crear(ajustes.ancho, ajustes.alto);
  if (!creada) return std::unexpected(ErrorCodificacion::sesionVideo(creada.error()));
  std::shared_ptr<SesionCompresionH264> sesion = std::move(*creada);

  const int fps = std::max(ajustes.fps, 1);
  const double intervalo = ajustes.intervaloClave();
  sesion->tiempoReal(ajustes.tiempoReal);
  if (ajustes.prioridadVelocidad) sesion->prioridadVelocidad(true);
  if (int st = sesion->perfil(perfilCodec(ajustes.perfil)); st != 0) {
    return std::unexpected(ErrorCodificacion::propiedad("profile", st));
  }
  // Baseline profile has neither B-frames nor CABAC, so both are withheld whatever the settings
  // ask for.
  sesion->reordenar(ajustes.fotogramasB && ajustes.perfil != PerfilH264::baseline);
  sesion->fpsEsperados(fps);
  // One second beyond the schedule codificar keeps, so these limits only catch
  // a frame the schedule misses.
  // Bounded before the conversion: a stored interval of years must not overflow it.
  sesion->intervaloMaximoClave(fps + static_cast<int>(std::min(std::floor(fps * intervalo), 1e8)));
  sesion->colorBT709();
  sesion->entropiaCABAC(ajustes.perfil != PerfilH264::baseline);
  {
    std::lock_guard lock(c->cerrojo_);
    if (auto error = c->aplicarTasa(*sesion, true)) return std::unexpected(*error);
  }
  // The encoder owns the session and the session keeps this callback, so a strong pointer here
  // would form a cycle that frees neither.
  std::weak_ptr<CodificadorVideoH264> debil = c;
  sesion->alSalir([debil](int estado, bool descartado, const plataforma::MuestraH264* muestra) {
    if (auto fuerte = debil.lock()) fuerte->recibir(estado, descartado, muestra);
  });
  if (int st = sesion->preparar(); st != 0) {
    return std::unexpected(ErrorCodificacion::sesionVideo(st, sesion->codificadorFallido()));
  }
  std::lock_guard lock(c->cerrojo_);
  c->esHardware_ = sesion->usaHardware();
  c->nombreCodificador_ = sesion->nombreCodificador();
  c->sesion_ = std::move(sesion);
  return c;
}

// The caller holds cerrojo_, since settings and mode text are used here. Only a refused quality
// comes back as an error. A refused constant rate falls back to an average rate with a limit, and
// usaConstantBitRate_ then stays false so that live changes do not try it again.
std::optional<ErrorCodificacion> CodificadorVideoH264::aplicarTasa(SesionCompresionH264& sesion, bool inicial) {
  const std::int64_t bps = static_cast<std::int64_t>(std::max(ajustes_.bitrateKbps, 100)) * 1000;
  switch (ajustes_.controlTasa) {
    case ControlTasaVideo::cbr:
      if ((inicial || usaConstantBitRate_) && sesion.tasaConstante(bps) == 0) {
        usaConstantBitRate_ = true;
        modoTasaEfectivo_ = "CBR (ConstantBitRate)";
        return std::nullopt;
      }
      usaConstantBitRate_ = false;
      sesion.tasaMedia(bps);
      // The limit is in bytes over a span of seconds: 6000 kbps is 750000 bytes in 1 s.
      sesion.limitesTasa(static_cast<double>(bps) / 8.0, 1.0);
      modoTasaEfectivo_ = "CBR (AverageBitRate+DataRateLimits)";
      return std::nullopt;
    case ControlTasaVideo::vbr: {
      sesion.tasaMedia(bps);
      // In 64 bits, then held to the largest rate the encoder takes: half as much
      // again of a huge stored rate must neither wrap to a negative peak nor stop
      // the encoder from opening.
      constexpr std::int64_t kMaximoKbps = std::numeric_limits<int>::max();
      // A stored rate of 2147483647 kbps gives 3221225470 after the 3/2, which is then held to
      // 2147483647.
      const std::int64_t pico =
          std::min(ajustes_.bitrateMaximoKbps ? std::int64_t{*ajustes_.bitrateMaximoKbps}
                                              : std::int64_t{ajustes_.bitrateKbps} * 3 / 2,
                   kMaximoKbps);
      sesion.limitesTasa(static_cast<double>(pico * 1000) / 8.0, 1.0);
      modoTasaEfectivo_ = "VBR";
      return std::nullopt;
    }
    case ControlTasaVideo::crf: {
      // A stored 150 is encoded as 1.0, while the mode text below still shows 150.
      const float q = static_cast<float>(std::clamp(ajustes_.calidad, 0, 100)) / 100.0f;
      if (int st = sesion.calidad(q); st != 0) return ErrorCodificacion::propiedad("Quality", st);
      modoTasaEfectivo_ = fmt::format("CRF (calidad {})", ajustes_.calidad);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void CodificadorVideoH264::establecerOrigen(double origen) {
  std::lock_guard lock(cerrojo_);
  origen_ = origen;
}

std::optional<double> CodificadorVideoH264::origen() const {
  std::lock_guard lock(cerrojo_);
  return origen_;
}

void CodificadorVideoH264::codificar(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo) {
  std::shared_ptr<SesionCompresionH264> sesion;
  bool clave = false;
  double t = 0;
  int fps = 1;
  {
    std::lock_guard lock(cerrojo_);
    if (!sesion_) return;
    if (!origen_) origen_ = tiempo;
    t = tiempo - *origen_;
    // ultimoPts_ starts at -1, so the first test alone would let through a frame just before the
    // origin: 9.9 s against an origin of 10 s gives -0.1. The negated comparison also drops a NaN
    // time.
    if (!(t > ultimoPts_) || t < 0) {
      ++estadisticas_.fotogramasDescartados;
      return;
    }
    ultimoPts_ = t;
    fps = std::max(ajustes_.fps, 1);
    // Half a frame of tolerance gives the key to the frame nearest the mark: at 30 fps, 1.985 s
    // reaches 2.0017 and takes the mark at 2 s.
    const double limite = t + 0.5 / fps;
    const double intervalo = ajustes_.intervaloClave();
    clave = forzarSiguienteClave_ || proximaClave_ <= limite;
    if (clave) {
      // Taken from the grid and not from this frame's time, so keys do not drift. With a 2 s
      // interval, 1.985 s gives (1 + 1) * 2 = 4, and a key forced at 0.5 s gives (0 + 1) * 2 = 2,
      // leaving the mark where it was.
      proximaClave_ = (std::floor(limite / intervalo) + 1) * intervalo;
      forzarSiguienteClave_ = false;
    }
    ++estadisticas_.fotogramasEntrada;
    // This reference keeps the session alive if terminar empties sesion_ while the frame is being
    // submitted.
    sesion = sesion_;
  }
  const std::int64_t pts = std::llround(t * SesionCompresionH264::kEscalaTiempo);
  const std::int64_t duracion = std::max(SesionCompresionH264::kEscalaTiempo / fps, 1);
  sesion->codificar(std::move(buffer), pts, duracion, clave);
}

void CodificadorVideoH264::recibir(int estado, bool descartado, const plataforma::MuestraH264* muestra) {
  if (estado != 0 || descartado) {
    std::lock_guard lock(cerrojo_);
    // Such a frame had already passed codificar, so it counts both as input and as dropped.
    ++estadisticas_.fotogramasDescartados;
    return;
  }
  if (!muestra || muestra->datos.empty()) return;
  std::optional<ConfigVideoCodificada> nueva;
  {
    std::lock_guard lock(cerrojo_);
    if (muestra->formato && (!config_ || *muestra->formato != ultimaDescripcion_)) {
      auto registro = avcC(*muestra->formato);
      if (registro && (!config_ || config_->avcC != *registro)) {
        config_ = ConfigVideoCodificada{.ancho = ajustes_.ancho,
                                        .alto = ajustes_.alto,
                                        .fps = ajustes_.fps,
                                        .bitrateKbps = ajustes_.bitrateKbps,
                                        .avcC = std::move(*registro)};
        nueva = config_;
      }
      // Remembered only when a record could be built, so an unusable description is tried again
      // with the next access unit. The optional still holds a value after its contents were moved
      // into config_.
      if (registro) ultimaDescripcion_ = *muestra->formato;
    }
    ++estadisticas_.fotogramasSalida;
    estadisticas_.bytesSalida += static_cast<std::int64_t>(muestra->datos.size());
  }
  const double escala = SesionCompresionH264::kEscalaTiempo;
  Paquete paquete{.tipo = Paquete::Tipo::video,
                  .datos = {muestra->datos.begin(), muestra->datos.end()},
                  .pts = static_cast<double>(muestra->pts90k) / escala,
                  .dts = static_cast<double>(muestra->dtsValido ? muestra->dts90k : muestra->pts90k) / escala,
                  .clave = muestra->clave};
  // The lock is released by now, so a callback may call config() or estadisticas() without
  // blocking on its own thread.
  if (nueva && alConfig) alConfig(*nueva);
  if (alPaquete) alPaquete(paquete);
}

// A frame that codificar drops does not use up the request, and several requests before one
// accepted frame yield a single key.
void CodificadorVideoH264::forzarClave() {
  std::lock_guard lock(cerrojo_);
  forzarSiguienteClave_ = true;
}

void CodificadorVideoH264::cambiarBitrate(int kbps) {
  std::lock_guard lock(cerrojo_);
  ajustes_.bitrateKbps = kbps;
  if (sesion_) {
    // A refused live change leaves the previous rate in force.
    (void)aplicarTasa(*sesion_, false);
    if (config_) config_->bitrateKbps = kbps;
  }
}

void CodificadorVideoH264::vaciar() {
  std::shared_ptr<SesionCompresionH264> sesion;
  {
    std::lock_guard lock(cerrojo_);
    sesion = sesion_;
  }
  // Draining waits for frames whose recibir needs cerrojo_; with the lock held here the two would
  // wait on each other.
  if (sesion) sesion->completar();
}

void CodificadorVideoH264::terminar() {
  std::shared_ptr<SesionCompresionH264> sesion;
  {
    std::lock_guard lock(cerrojo_);
    // Emptying the member first shuts out new frames and makes a second call return at once.
    // Draining must then come before invalidar, or the pending frames would be lost.
    sesion = std::move(sesion_);
  }
  if (!sesion) return;
  sesion->completar();
  sesion->invalidar();
}

std::optional<std::vector<std::uint8_t>> CodificadorVideoH264::avcC(const plataforma::DescripcionFormatoH264& formato) {
  const auto& conjuntos = formato.conjuntosParametros;
  if (conjuntos.size() < 2) return std::nullopt;
  std::vector<const std::vector<std::uint8_t>*> sps, pps;
  for (const auto& c : conjuntos) {
    if (c.empty()) continue;
    const auto tipo = c[0] & kTipoNAL;
    if (tipo == 7) sps.push_back(&c);
    if (tipo == 8) pps.push_back(&c);
  }
  // Profile, compatibility flags and level are copied from bytes 1 to 3, so the first sequence set
  // needs at least four bytes.
  if (sps.empty() || sps.front()->size() < 4) return std::nullopt;
  // The record counts sequence sets in 5 bits, picture sets in 8 and lengths
  // in 16; a description beyond that cannot be written faithfully.
  if (sps.size() > 31 || pps.size() > 255) return std::nullopt;
  for (const auto* c : sps) {
    if (c->size() > 0xFFFF) return std::nullopt;
  }
  for (const auto* c : pps) {
    if (c->size() > 0xFFFF) return std::nullopt;
  }
  const auto& primero = *sps.front();
  // Version 1, the three profile bytes, then 0xFF: reserved bits plus the value 3, which announces
  // 4-byte NAL lengths. The last byte puts three reserved bits over the number of sequence sets,
  // so one set gives 0xE1.
  std::vector<std::uint8_t> r{0x01, primero[1], primero[2], primero[3], 0xFF,
                              static_cast<std::uint8_t>(0xE0 | sps.size())};
  auto anadir = [&r](const std::vector<std::uint8_t>& c) {
    // High byte first: a set of 6 bytes is preceded by 00 06.
    r.push_back(static_cast<std::uint8_t>(c.size() >> 8));
    r.push_back(static_cast<std::uint8_t>(c.size()));
    r.insert(r.end(), c.begin(), c.end());
  };
  for (const auto* c : sps) anadir(*c);
  r.push_back(static_cast<std::uint8_t>(pps.size()));
  for (const auto* c : pps) anadir(*c);
  return r;
}

AjustesCodificadorVideo CodificadorVideoH264::ajustes() const {
  std::lock_guard lock(cerrojo_);
  return ajustes_;
}

std::optional<ConfigVideoCodificada> CodificadorVideoH264::config() const {
  std::lock_guard lock(cerrojo_);
  return config_;
}

std::string CodificadorVideoH264::modoTasaEfectivo() const {
  std::lock_guard lock(cerrojo_);
  return modoTasaEfectivo_;
}

bool CodificadorVideoH264::esHardware() const {
  std::lock_guard lock(cerrojo_);
  return esHardware_;
}

std::string CodificadorVideoH264::nombreCodificador() const {
  std::lock_guard lock(cerrojo_);
  return nombreCodificador_;
}

CodificadorVideoH264::Estadisticas CodificadorVideoH264::estadisticas() const {
  std::lock_guard lock(cerrojo_);
  return estadisticas_;
}

plataforma::TasaVigenteH264 CodificadorVideoH264::tasaVigente() const {
  std::shared_ptr<SesionCompresionH264> sesion;
  {
    std::lock_guard lock(cerrojo_);
    sesion = sesion_;
  }
  // After terminar there is no session to ask, and the default figures come back.
  return sesion ? sesion->tasaVigente() : plataforma::TasaVigenteH264{};
}

}  // namespace travia
