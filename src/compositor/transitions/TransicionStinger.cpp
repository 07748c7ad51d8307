/*
 * Lays video frames over a hard switch between two scenes. Setting a path measures the video and
 * may preload its frames; a run then begins with comenzar, maps each progress to a video time in
 * mezclar, and drops the reader in terminar. Streaming keeps the current frame and one frame of
 * lookahead, while preloaded frames are searched by time. A failed read leaves only the scene
 * underneath until the next run.
 */
#include "compositor/transitions/TransicionStinger.h"

#include <algorithm>
#include <cmath>

#include "compositor/filters/PropiedadesComunesComposicion.h"

namespace travia {

using plataforma::CuadroMedios;
using plataforma::Imagen;
using plataforma::Rect;

namespace {
// A frame whose time equals the asked time, within rounding, counts as reached.
constexpr double kTolerancia = 0.0005;

plataforma::OrigenMedios origenLocal(const std::string& ruta) {
  plataforma::OrigenMedios o;
  o.direccion = ruta;
  o.local = true;
  return o;
}
}  // namespace

DiccionarioAjustes TransicionStinger::ajustesPorDefectoTipo() {
  return {{"path", ValorAjuste::texto("")},
          {"transition_point_type", ValorAjuste::texto("time")},
          {"transition_point", ValorAjuste::numero(0)},
          {"transition_point_frame", ValorAjuste::numero(0)},
          {"preload", ValorAjuste::booleano(false)}};
}

std::vector<DescripcionAjusteCaptura> TransicionStinger::propiedadesTipo() {
  return {archivoPropComposicion("path", "Archivo de video", PropiedadesComunesComposicion::extensionesVideo()),
          listaPropComposicion("transition_point_type", "Tipo de punto de transición",
                               {{"time", "Tiempo"}, {"frame", "Fotograma"}}),
          numeroPropComposicion("transition_point", "Punto de transición", 0, 120000, 1, "ms",
                                {.deslizador = false, .si = siPropComposicion("transition_point_type", ValorAjuste::texto("time"))}),
          numeroPropComposicion("transition_point_frame", "Punto de transición (fotograma)", 0, 1000000, 1,
                                std::nullopt,
                                {.deslizador = false, .si = siPropComposicion("transition_point_type", ValorAjuste::texto("frame"))}),
          casillaPropComposicion(
              "preload", "Precargar video en RAM",
              {.ayuda = "Carga por completo el stinger en la RAM, evitando la decodificación en tiempo real durante la "
                        "reproducción.\nRequiere mucha memoria RAM (un video a 1080p60 de 5 segundos ocupa ~2,5 GB); "
                        "un video que no quepa en 1 GB se decodifica durante la reproducción."})};
}

std::optional<double> TransicionStinger::duracionPropia() const {
  if (duracion_ > 0) return duracion_;
  return std::nullopt;
}

// Turns the configured time or frame number into a fraction of the video: frame 30 at 60 fps in a
// 2 s video gives 30 / 60 / 2 = 0.25. A point past the end clamps to 1, and without a usable video
// the switch falls halfway.
double TransicionStinger::puntoCambio() const {
  if (duracion_ <= 0) return 0.5;
  const double segundos = texto("transition_point_type") == "frame" ? num("transition_point_frame") / fpsVideo_
                                                                     : num("transition_point") / 1000;
  const double p = segundos / duracion_;
  return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

// Reloads only when the path changes, so updates to other settings keep the measured duration and
// the frames already held.
void TransicionStinger::actualizar() {
  const std::string ruta = texto("path");
  if (ruta == rutaCargada_) return;
  // Recorded before opening, so a path that fails is not tried again on every update.
  rutaCargada_ = ruta;
  lector_.reset();
  actual_.reset();
  siguiente_.reset();
  duracion_ = 0;
  fpsVideo_ = 30;
  precargados_.clear();
  error_.reset();
  if (ruta.empty()) return;
  auto lector = plataforma::LectorMedios::abrir(origenLocal(ruta));
  // Sound-only files and videos without a known length are refused, since progress is turned into
  // video time by multiplying by the duration.
  if (!lector || !(*lector)->info().video || (*lector)->info().duracion <= 0) {
    error_ = "No se pudo abrir el video del stinger";
    return;
  }
  const auto& info = (*lector)->info();
  duracion_ = info.duracion;
  fpsVideo_ = info.video->fps > 0 ? info.video->fps : 30;
  if (booleano("preload")) precargar();
}

// Frames are kept only when the whole video fits the budget: a stinger cut
// short at the budget would freeze on its last kept frame, so one that does
// not fit is streamed instead.
void TransicionStinger::precargar() {
  abrirLector();
  if (!lector_) return;
  const auto& v = *lector_->info().video;
  // Four bytes per BGRA pixel: 1920 × 1080 at 60 fps for 5 s comes to about 2.5 GB, over the
  // default budget, so nothing is decoded in vain.
  const double estimado = 4.0 * v.ancho * v.alto * fpsVideo_ * duracion_;
  std::size_t bytes = 0;
  bool cabe = estimado <= static_cast<double>(presupuestoPrecarga);
  while (cabe) {
    auto c = siguienteDecodificado();
    if (!c) break;
    // Real buffer sizes are counted too, because the estimate rests on the reported rate and
    // duration.
    bytes += c->buffer->bytes();
    if (bytes > presupuestoPrecarga) cabe = false;
    else precargados_.push_back(std::move(*c));
  }
  // The loop ends alike on end of video and on a failed read; fallo_ tells them apart, and a
  // partial set is discarded. Clearing the flag then lets a run try streaming.
  if (!cabe || fallo_) precargados_.clear();
  fallo_ = false;
  lector_.reset();
  tiempoPedido_ = -1;
}

// Restarts decoding from the beginning. Both held frames must go with the old reader, or frames
// from the earlier position would mix with the new ones.
void TransicionStinger::abrirLector() {
  lector_.reset();
  actual_.reset();
  siguiente_.reset();
  tiempoPedido_ = -1;
  if (duracion_ <= 0) return;
  auto l = plataforma::LectorMedios::abrir(origenLocal(rutaCargada_));
  if (l && (*l)->info().video) lector_ = std::move(*l);
}

// Returns nothing both at the end of the video and on an error, but only an error sets fallo_,
// which stops further reads until it is cleared.
std::optional<CuadroMedios> TransicionStinger::siguienteDecodificado() {
  if (!lector_ || fallo_) return std::nullopt;
  auto c = lector_->siguienteCuadro(plataforma::FormatoCuadro::bgra);
  if (!c) {
    fallo_ = true;
    return std::nullopt;
  }
  if (!*c || !(*c)->buffer) return std::nullopt;
  return std::move(**c);
}

void TransicionStinger::comenzar(double) {
  fallo_ = false;
  if (precargados_.empty()) abrirLector();
}

// Preloaded frames stay in memory, so the next run can use them without decoding again.
void TransicionStinger::terminar() {
  lector_.reset();
  actual_.reset();
  siguiente_.reset();
}

std::shared_ptr<const plataforma::BufferPixeles> TransicionStinger::fotograma(double t) {
  if (fallo_) return nullptr;
  if (!precargados_.empty()) {
    // Finds the first frame later than t and steps back one, giving the latest frame already due.
    // A time before the first frame shows the first.
    const auto it = std::upper_bound(precargados_.begin(), precargados_.end(), t + kTolerancia,
                                     [](double x, const CuadroMedios& c) { return x < c.pts; });
    return it == precargados_.begin() ? precargados_.front().buffer : std::prev(it)->buffer;
  }
  // The reader is only read forwards here, so an earlier time means reopening and decoding again
  // from the start.
  if (!lector_ || tiempoPedido_ > t) abrirLector();
  tiempoPedido_ = t;
  if (!actual_) actual_ = siguienteDecodificado();
  if (!siguiente_) {
    siguiente_ = siguienteDecodificado();
    // With no following frame the current one is the last, and it stays on show for any later
    // time.
    if (!siguiente_) return fallo_ || !actual_ ? nullptr : actual_->buffer;
  }
  // Skips every frame already due, so a render rate below the video's drops frames instead of
  // lagging behind.
  while (siguiente_ && t + kTolerancia >= siguiente_->pts) {
    actual_ = std::move(siguiente_);
    siguiente_ = siguienteDecodificado();
  }
  if (fallo_ || !actual_) return nullptr;
  return actual_->buffer;
}

Imagen TransicionStinger::mezclar(const Imagen& a, const Imagen& b, double progreso, ContextoRenderComposicion& c) {
  const double w = c.tamanoLienzo.ancho, h = c.tamanoLienzo.alto;
  const Rect lienzo(0, 0, w, h);
  const Imagen& base = progreso < puntoCambio() ? a : b;
  if (duracion_ > 0) {
    if (auto buffer = fotograma(progreso * duracion_)) {
      // The size is read before the buffer is moved away. Each axis scales on its own, so the
      // video fills the canvas even if their proportions differ.
      const double bw = buffer->ancho(), bh = buffer->alto();
      const Imagen encima = Imagen::desdeBuffer(std::move(buffer))
                                .transformada(plataforma::Transformacion::escala(w / bw, h / bh));
      return encima.sobre(base).recortada(lienzo);
    }
  }
  return base.recortada(lienzo);
}

}  // namespace travia
