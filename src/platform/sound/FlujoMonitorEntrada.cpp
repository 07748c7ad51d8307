/*
 * Records one application's playback from an output's monitor and passes it to the caller's
 * function. abrir builds an Estado with a loop of its own, waits for the server, then creates,
 * narrows and connects the stream with the loop lock held and waits for it to become ready. From
 * then on data goes from the loop's thread through alLeerFlujo to alLeer. An early return in abrir
 * and a call to detener end the same way: Estado is destroyed, and its destructor lets the stream
 * and the loop go.
 */
#include "platform/sound/FlujoMonitorEntrada.h"

#include "platform/sound/BucleSonido.h"
#include "platform/sound/LecturaFlujoSonido.h"

namespace travia::plataforma {

namespace {
constexpr std::chrono::seconds kEsperaServidorMonitor{3};
constexpr pa_usec_t kFragmentoMonitorUs = 10 * PA_USEC_PER_MSEC;
constexpr int kEsperasMaximas = 300;  // signals waited for while connecting, each a state change or read
}  // namespace

struct FlujoMonitorEntrada::Estado {
  ~Estado();
  static void alLeerFlujo(pa_stream* s, std::size_t, void* datos);
  static void alCambiarFlujo(pa_stream* s, void* datos);

  AlLeer alLeer;
  pa_stream* flujo = nullptr;
  // Last, so its thread has stopped before the rest goes.
  std::unique_ptr<detalle::BucleSonido> bucle;
};

FlujoMonitorEntrada::Estado::~Estado() { detalle::soltarFlujo(bucle, flujo); }

void FlujoMonitorEntrada::Estado::alCambiarFlujo(pa_stream*, void* datos) {
  static_cast<Estado*>(datos)->bucle->senalar();
}

// The unread bytes count towards the age here: 3840 of them with a reported latency of 0 put the
// first stamp 10 ms before now.
void FlujoMonitorEntrada::Estado::alLeerFlujo(pa_stream* s, std::size_t, void* datos) {
  detalle::entregarLecturas(s, true, static_cast<Estado*>(datos)->alLeer);
}

std::expected<std::unique_ptr<FlujoMonitorEntrada>, ErrorCapturaSonido> FlujoMonitorEntrada::abrir(Opciones opciones,
                                                                                                   AlLeer alLeer) {
  auto estado = std::make_unique<Estado>();
  estado->alLeer = std::move(alLeer);
  estado->bucle = std::make_unique<detalle::BucleSonido>(
      opciones.etiqueta, opciones.servidor ? opciones.servidor : detalle::servidorSonido(), false);
  auto& bucle = *estado->bucle;
  if (!bucle.esperarListo(kEsperaServidorMonitor)) return std::unexpected(ErrorCapturaSonido::sinServidor);

  // Declared after estado, so on an early return the lock is free again before ~Estado takes it
  // and stops the loop.
  detalle::BucleSonido::Guardia guardia(bucle);
  pa_context* c = bucle.contexto();
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
  pa_stream* s = pa_stream_new(c, "Captura de aplicación", &spec, nullptr);
  if (!s) return std::unexpected(ErrorCapturaSonido::fallo);
  // From here ~Estado releases the stream, so the returns below need no clean-up of their own.
  estado->flujo = s;
  pa_stream_set_state_callback(s, &Estado::alCambiarFlujo, estado.get());
  pa_stream_set_read_callback(s, &Estado::alLeerFlujo, estado.get());
  // Narrows the monitor to this one stream; must come before the connect.
  if (pa_stream_set_monitor_stream(s, opciones.entrada) < 0) return std::unexpected(ErrorCapturaSonido::fallo);
  pa_buffer_attr atributos{};
  atributos.maxlength = static_cast<std::uint32_t>(-1);
  atributos.tlength = atributos.prebuf = atributos.minreq = static_cast<std::uint32_t>(-1);
  // 10 ms are 480 frames of 8 bytes, so 3840 bytes a piece.
  atributos.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentoMonitorUs, &spec));
  const auto banderas = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                       PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_record(s, opciones.monitor.c_str(), &atributos, banderas) < 0) {
    return std::unexpected(ErrorCapturaSonido::sinDispositivo);
  }
  for (int i = 0; i < kEsperasMaximas; ++i) {
    const auto e = pa_stream_get_state(s);
    if (e == PA_STREAM_READY || e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED) break;
    if (pa_context_get_state(c) != PA_CONTEXT_READY) break;
    bucle.esperarSenal();
  }
  if (pa_stream_get_state(s) != PA_STREAM_READY) {
    return std::unexpected(pa_context_get_state(c) == PA_CONTEXT_READY ? ErrorCapturaSonido::sinDispositivo
                                                                       : ErrorCapturaSonido::sinServidor);
  }
  std::unique_ptr<FlujoMonitorEntrada> flujo(new FlujoMonitorEntrada());
  // Only the pointer moves; the Estado the callbacks were given stays at its address.
  flujo->estado_ = std::move(estado);
  return flujo;
}

FlujoMonitorEntrada::~FlujoMonitorEntrada() { detener(); }

void FlujoMonitorEntrada::detener() {
  // The guard in the destructor takes the loop lock, which a read in
  // progress holds: once it is ours, no read runs any more.
  if (estado_) {
    // Leaves estado_ null, so the destructor's call after an earlier detener does nothing.
    auto e = std::move(estado_);
    e.reset();
  }
}

}  // namespace travia::plataforma
