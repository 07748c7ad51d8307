#include "platform/sound/LecturaFlujoSonido.h"

#include <algorithm>

#include "platform/clock/RelojHost.h"

namespace travia::plataforma::detalle {

void entregarLecturas(pa_stream* s, bool contarPendiente, const FlujoCapturaSonido::AlLeer& alLeer) {
  const pa_sample_spec* spec = pa_stream_get_sample_spec(s);
  const auto bytesMarco = pa_frame_size(spec);
  if (bytesMarco == 0 || spec->rate == 0) return;
  // The latency is the age of the oldest unread frame. Before the server's
  // first timing report it is unknown and counts as none: a stamp a little
  // late only delays the sound, while one older than the mixer's margin
  // would have all of a continuous stream dropped as late.
  pa_usec_t latencia = 0;
  int negativa = 0;
  if (pa_stream_get_latency(s, &latencia, &negativa) != 0 || negativa) latencia = 0;
  if (contarPendiente) latencia = std::max(latencia, pa_bytes_to_usec(pa_stream_readable_size(s), spec));
  const std::uint64_t ahora = ahoraNs();
  const std::uint64_t retraso = latencia * 1000;
  std::uint64_t inicio = ahora > retraso ? ahora - retraso : 0;
  while (pa_stream_readable_size(s) > 0) {
    const void* d = nullptr;
    std::size_t n = 0;
    if (pa_stream_peek(s, &d, &n) < 0 || n == 0) break;
    const auto marcos = static_cast<std::int64_t>(n / bytesMarco);
    // A hole (no data) is skipped; the time stamps of what follows still move on.
    if (d && marcos > 0) {
      alLeer(LecturaSonido{d, static_cast<std::size_t>(marcos) * bytesMarco, marcos, spec->channels, spec->rate,
                           inicio});
    }
    inicio += static_cast<std::uint64_t>(marcos) * 1'000'000'000ULL / spec->rate;
    pa_stream_drop(s);
  }
}

void soltarFlujo(std::unique_ptr<BucleSonido>& bucle, pa_stream*& flujo) {
  if (!bucle) return;
  {
    BucleSonido::Guardia guardia(*bucle);
    if (flujo) {
      pa_stream_set_read_callback(flujo, nullptr, nullptr);
      pa_stream_set_state_callback(flujo, nullptr, nullptr);
      pa_stream_disconnect(flujo);
      pa_stream_unref(flujo);
      flujo = nullptr;
    }
  }
  bucle.reset();
}

}  // namespace travia::plataforma::detalle
