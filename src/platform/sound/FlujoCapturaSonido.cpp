/*
 * Opens a recording stream on a sound loop of its own and passes what arrives to the caller's
 * function. Opening turns asynchronous libpulse calls into a blocking sequence: under the loop
 * lock it finds the input, reads its format and connects the stream, sleeping between steps until
 * a callback signals. The callbacks hold a raw pointer to the heap-allocated state, which keeps
 * its address when ownership moves from the opening call to the returned object. Destroying that
 * state ends the capture.
 */
#include "platform/sound/FlujoCapturaSonido.h"

#include <atomic>

#include "platform/sound/BucleSonido.h"
#include "platform/sound/LecturaFlujoSonido.h"

namespace travia::plataforma {

namespace {
constexpr std::chrono::seconds kEsperaServidor{3};
// One budget for the look-ups and the stream connection together. It starts after the wait for the
// server, so opening can take about 3 + 3 = 6 s.
constexpr pa_usec_t kEsperaFlujoUs = 3 * PA_USEC_PER_SEC;
constexpr pa_usec_t kFragmentoUs = 10 * PA_USEC_PER_MSEC;
}  // namespace

struct FlujoCapturaSonido::Estado {
  ~Estado();
  static void alLeerFlujo(pa_stream* s, std::size_t, void* datos);
  static void alCambiarFlujo(pa_stream* s, void* datos);
  static void alInfoFuente(pa_context*, const pa_source_info* i, int eol, void* datos);
  static void alInfoServidor(pa_context*, const pa_server_info* i, void* datos);
  static void alPlazo(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* datos);

  AlLeer alLeer;
  pa_stream* flujo = nullptr;
  // Look-up answers, written on the stream's thread under the loop lock.
  bool respondido = false;
  bool encontrado = false;
  std::string nombre;
  std::string descripcion;
  pa_sample_spec muestra{};
  pa_channel_map mapa{};
  bool plazoVencido = false;

  // Last, so its thread has stopped before the rest goes.
  std::unique_ptr<detalle::BucleSonido> bucle;
};

// Runs before the members are destroyed, while the loop is still there for releasing the stream.
FlujoCapturaSonido::Estado::~Estado() { detalle::soltarFlujo(bucle, flujo); }

void FlujoCapturaSonido::Estado::alInfoServidor(pa_context*, const pa_server_info* i, void* datos) {
  auto* yo = static_cast<Estado*>(datos);
  // A failed reply or a server without a default input leaves nombre empty; abrir() then skips the
  // second look-up and reports sinDispositivo.
  if (i && i->default_source_name) yo->nombre = i->default_source_name;
  yo->respondido = true;
  yo->bucle->senalar();
}

// A match arrives with eol 0 and is followed by a closing call; an unknown name brings just one
// call with a nonzero eol. The waiter is released on that last call, and encontrado tells the two
// cases apart. The strings are copied because libpulse owns them only for the length of the
// callback.
void FlujoCapturaSonido::Estado::alInfoFuente(pa_context*, const pa_source_info* i, int eol, void* datos) {
  auto* yo = static_cast<Estado*>(datos);
  if (eol == 0 && i) {
    yo->encontrado = true;
    yo->nombre = i->name ? i->name : "";
    yo->descripcion = i->description ? i->description : yo->nombre;
    yo->muestra = i->sample_spec;
    yo->mapa = i->channel_map;
    return;
  }
  yo->respondido = true;
  yo->bucle->senalar();
}

void FlujoCapturaSonido::Estado::alCambiarFlujo(pa_stream*, void* datos) { static_cast<Estado*>(datos)->bucle->senalar(); }

void FlujoCapturaSonido::Estado::alPlazo(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* datos) {
  auto* yo = static_cast<Estado*>(datos);
  api->time_free(e);
  // The event has just freed itself, and this flag also tells abrir() not to free it again.
  yo->plazoVencido = true;
  yo->bucle->senalar();
}

void FlujoCapturaSonido::Estado::alLeerFlujo(pa_stream* s, std::size_t, void* datos) {
  detalle::entregarLecturas(s, false, static_cast<Estado*>(datos)->alLeer);
}

std::expected<std::unique_ptr<FlujoCapturaSonido>, ErrorCapturaSonido> FlujoCapturaSonido::abrir(Opciones opciones,
                                                                                               AlLeer alLeer) {
  auto estado = std::make_unique<Estado>();
  estado->alLeer = std::move(alLeer);
  estado->bucle = std::make_unique<detalle::BucleSonido>(
      opciones.etiqueta, opciones.servidor ? opciones.servidor : detalle::servidorSonido(), false);
  auto& bucle = *estado->bucle;
  if (!bucle.esperarListo(kEsperaServidor)) return std::unexpected(ErrorCapturaSonido::sinServidor);

  // Declared after estado, so an early return releases the lock before ~Estado stops the loop,
  // which would deadlock with the lock held.
  detalle::BucleSonido::Guardia guardia(bucle);
  pa_context* c = bucle.contexto();
  // Waiting releases the loop lock, which lets the callbacks run. The condition is tested again
  // after each wake-up because look-ups, stream changes, the deadline and context changes share
  // one signal. A lost context ends the wait early. The pointer c stays valid throughout, since
  // this loop was built without reconnection and nothing replaces its context.
  const auto esperar = [&](auto&& listo) {
    while (!listo() && !estado->plazoVencido && pa_context_get_state(c) == PA_CONTEXT_READY) bucle.esperarSenal();
  };
  timeval plazo{};
  pa_timeval_add(pa_gettimeofday(&plazo), kEsperaFlujoUs);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(bucle.bucle());
  pa_time_event* evento = api->time_new(api, &plazo, &Estado::alPlazo, estado.get());
  const auto fallar = [&](ErrorCapturaSonido e) {
    if (!estado->plazoVencido) api->time_free(evento);
    return std::unexpected(e);
  };

  // Which input and what it offers: the stream takes the device's own rate
  // and channels and leaves only the sample format to the server.
  if (opciones.dispositivo) {
    estado->nombre = *opciones.dispositivo;
  } else {
    if (auto* op = pa_context_get_server_info(c, &Estado::alInfoServidor, estado.get())) pa_operation_unref(op);
    esperar([&] { return estado->respondido; });
    // Both look-ups share this flag; left true, it would make the second wait return at once.
    estado->respondido = false;
  }
  if (!estado->nombre.empty()) {
    if (auto* op = pa_context_get_source_info_by_name(c, estado->nombre.c_str(), &Estado::alInfoFuente, estado.get()))
      pa_operation_unref(op);
    esperar([&] { return estado->respondido; });
  }
  if (!estado->encontrado) {
    return fallar(pa_context_get_state(c) == PA_CONTEXT_READY ? ErrorCapturaSonido::sinDispositivo
                                                              : ErrorCapturaSonido::sinServidor);
  }

  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, estado->muestra.rate, estado->muestra.channels};
  // The device's map is used when it is valid and matches the channel count; otherwise null makes
  // libpulse take its default map.
  pa_channel_map* mapa = pa_channel_map_valid(&estado->mapa) && estado->mapa.channels == spec.channels ? &estado->mapa
                                                                                                         : nullptr;
  if (!pa_sample_spec_valid(&spec)) return fallar(ErrorCapturaSonido::fallo);
  pa_stream* s = pa_stream_new(c, "Captura", &spec, mapa);
  if (!s) return fallar(ErrorCapturaSonido::fallo);
  estado->flujo = s;
  pa_stream_set_state_callback(s, &Estado::alCambiarFlujo, estado.get());
  pa_stream_set_read_callback(s, &Estado::alLeerFlujo, estado.get());
  pa_buffer_attr atributos{};
  // The value -1 leaves a size to the server. For recording, fragsize is what sets the delivery
  // rhythm: at 48000 Hz with one channel of 4-byte floats, 10 ms is 480 frames, or 1920 bytes.
  atributos.maxlength = static_cast<std::uint32_t>(-1);
  atributos.tlength = atributos.prebuf = atributos.minreq = static_cast<std::uint32_t>(-1);
  atributos.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentoUs, &spec));
  const auto banderas = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                       PA_STREAM_AUTO_TIMING_UPDATE);
  // No device name follows the server's default input wherever it moves.
  const char* dispositivo = opciones.dispositivo ? estado->nombre.c_str() : nullptr;
  if (pa_stream_connect_record(s, dispositivo, &atributos, banderas) < 0) return fallar(ErrorCapturaSonido::fallo);
  esperar([&] {
    const auto e = pa_stream_get_state(s);
    return e == PA_STREAM_READY || e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED;
  });
  if (pa_stream_get_state(s) != PA_STREAM_READY) {
    return fallar(pa_context_get_state(c) == PA_CONTEXT_READY ? ErrorCapturaSonido::fallo
                                                              : ErrorCapturaSonido::sinServidor);
  }
  // The deadline covers opening alone, so it is cancelled here unless it has already fired and
  // freed itself.
  if (!estado->plazoVencido) api->time_free(evento);
  estado->plazoVencido = false;

  std::unique_ptr<FlujoCapturaSonido> flujo(new FlujoCapturaSonido());
  // The values handed to the caller come from the stream as negotiated, not from the request.
  const pa_sample_spec* real = pa_stream_get_sample_spec(s);
  flujo->nombre_ = estado->nombre;
  flujo->descripcion_ = estado->descripcion;
  flujo->canales_ = real->channels;
  flujo->frecuencia_ = real->rate;
  flujo->estado_ = std::move(estado);
  return flujo;
}

FlujoCapturaSonido::~FlujoCapturaSonido() { detener(); }

// Runs ~Estado, whose loop joins its thread, so no callback can follow. A second call finds a null
// pointer and does nothing, which lets the destructor follow an explicit stop.
void FlujoCapturaSonido::detener() { estado_.reset(); }

}  // namespace travia::plataforma
