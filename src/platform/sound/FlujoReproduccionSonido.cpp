/*
 * Plays sound pulled from the caller over the connection the device model already has. abrir picks
 * the output, creates and connects the stream under the loop lock and waits up to 3 s for it to be
 * ready. The server's requests then reach alEscribir on the sound thread, which has rellenar write
 * straight into the server's buffer. The loop belongs to the model, so closing releases just this
 * stream, and Estado's shared pointer keeps the model alive until that is done.
 */
#include "platform/sound/FlujoReproduccionSonido.h"

#include <algorithm>

#include "platform/sound/BucleSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"

namespace travia::plataforma {

namespace {
constexpr std::chrono::seconds kEsperaServidorReproduccion{2};
constexpr pa_usec_t kEsperaFlujoReproduccionUs = 3 * PA_USEC_PER_SEC;
constexpr pa_usec_t kObjetivoUs = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kMinimoPedidoUs = 5 * PA_USEC_PER_MSEC;
}  // namespace

struct FlujoReproduccionSonido::Estado {
  static void alEscribir(pa_stream* s, std::size_t bytes, void* datos);
  static void alCambiarFlujo(pa_stream*, void* datos) { static_cast<Estado*>(datos)->modelo->bucle().senalar(); }
  // Fires at most once: it frees its own event and sets plazoVencido, which tells abrir not to
  // free it a second time.
  static void alPlazo(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* datos) {
    auto* yo = static_cast<Estado*>(datos);
    api->time_free(e);
    yo->plazoVencido = true;
    yo->modelo->bucle().senalar();
  }

  std::shared_ptr<ModeloDispositivosSonido> modelo;
  Rellenar rellenar;
  pa_stream* flujo = nullptr;
  bool plazoVencido = false;
};

void FlujoReproduccionSonido::Estado::alEscribir(pa_stream* s, std::size_t bytes, void* datos) {
  auto* yo = static_cast<Estado*>(datos);
  constexpr std::size_t bytesMarco = sizeof(float) * canales;
  // One call may offer less room than asked for, so it repeats until less than one 8-byte frame is
  // left.
  while (bytes >= bytesMarco) {
    void* destino = nullptr;
    std::size_t n = bytes;
    // The server's own memory: nothing of ours is allocated here.
    if (pa_stream_begin_write(s, &destino, &n) < 0 || !destino || n < bytesMarco) return;
    // Whole frames only: 1003 bytes become 1000, which are 125 frames.
    n -= n % bytesMarco;
    yo->rellenar(static_cast<float*>(destino), static_cast<std::int64_t>(n / bytesMarco));
    if (pa_stream_write(s, destino, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    // The min keeps the unsigned count from wrapping should n exceed what was left.
    bytes -= std::min(bytes, n);
  }
}

std::expected<std::unique_ptr<FlujoReproduccionSonido>, ErrorReproduccionSonido> FlujoReproduccionSonido::abrir(
    std::shared_ptr<ModeloDispositivosSonido> modelo, const std::optional<std::string>& sumidero, Rellenar rellenar) {
  if (!modelo || !modelo->conectado(kEsperaServidorReproduccion))
    return std::unexpected(ErrorReproduccionSonido::sinServidor);
  std::optional<std::string> destino;
  // Done before the loop lock is taken: sumideros may wait for the first fill, which the sound
  // thread cannot deliver while we hold that lock.
  if (sumidero) {
    for (const auto& s : modelo->sumideros())
      if (s.nombre == *sumidero) destino = sumidero;
  }

  auto estado = std::make_unique<Estado>();
  estado->modelo = modelo;
  estado->rellenar = std::move(rellenar);
  auto& bucle = modelo->bucle();
  detalle::BucleSonido::Guardia guardia(bucle);
  pa_context* c = bucle.contexto();
  if (!c || pa_context_get_state(c) != PA_CONTEXT_READY) return std::unexpected(ErrorReproduccionSonido::sinServidor);

  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, frecuencia, canales};
  pa_channel_map mapa{};
  pa_channel_map_init_stereo(&mapa);
  pa_stream* s = pa_stream_new(c, "Monitoreo", &spec, &mapa);
  if (!s) return std::unexpected(ErrorReproduccionSonido::crearFlujo);
  estado->flujo = s;
  pa_stream_set_state_callback(s, &Estado::alCambiarFlujo, estado.get());
  pa_stream_set_write_callback(s, &Estado::alEscribir, estado.get());
  pa_buffer_attr atributos{};
  atributos.maxlength = static_cast<std::uint32_t>(-1);
  atributos.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kObjetivoUs, &spec));
  atributos.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinimoPedidoUs, &spec));
  atributos.prebuf = 0;
  atributos.fragsize = static_cast<std::uint32_t>(-1);
  const auto banderas = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                       PA_STREAM_AUTO_TIMING_UPDATE);
  // Estado has no destructor that frees the stream, so a failure after its creation must leave
  // through here, with the lock still held. The callbacks go first, as they point at the estado
  // about to be destroyed.
  const auto deshacer = [&](ErrorReproduccionSonido e) {
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
    estado->flujo = nullptr;
    return std::unexpected(e);
  };
  if (pa_stream_connect_playback(s, destino ? destino->c_str() : nullptr, &atributos, banderas, nullptr, nullptr) < 0)
    return deshacer(ErrorReproduccionSonido::conectarFlujo);

  timeval plazo{};
  pa_timeval_add(pa_gettimeofday(&plazo), kEsperaFlujoReproduccionUs);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(bucle.bucle());
  pa_time_event* evento = api->time_new(api, &plazo, &Estado::alPlazo, estado.get());
  for (;;) {
    const auto e = pa_stream_get_state(s);
    if (e == PA_STREAM_READY || e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED || estado->plazoVencido) break;
    bucle.esperarSenal();
  }
  // Once fired, the timer has freed itself; otherwise it must go now, since it points at estado.
  if (!estado->plazoVencido) api->time_free(evento);
  // The stream's state decides, so one that became ready just as the time ran out is still
  // accepted.
  if (pa_stream_get_state(s) != PA_STREAM_READY) return deshacer(ErrorReproduccionSonido::conectarFlujo);
  return std::unique_ptr<FlujoReproduccionSonido>(new FlujoReproduccionSonido(std::move(estado)));
}

FlujoReproduccionSonido::FlujoReproduccionSonido(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}

FlujoReproduccionSonido::~FlujoReproduccionSonido() {
  auto& bucle = estado_->modelo->bucle();
  // Waits for a write in progress, and ends before estado_ drops what may be the last reference to
  // the model and its loop.
  detalle::BucleSonido::Guardia guardia(bucle);
  pa_stream* s = estado_->flujo;
  pa_stream_set_write_callback(s, nullptr, nullptr);
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_disconnect(s);
  pa_stream_unref(s);
}

std::string FlujoReproduccionSonido::sumidero() const {
  auto& bucle = estado_->modelo->bucle();
  detalle::BucleSonido::Guardia guardia(bucle);
  // The name belongs to the stream, so it is copied into the result before the lock is released.
  const char* nombre = pa_stream_get_device_name(estado_->flujo);
  return nombre ? nombre : "";
}

}  // namespace travia::plataforma
