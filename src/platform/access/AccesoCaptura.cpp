/*
 * Finds out whether cameras and a sound server can be used by actually opening or connecting to
 * them. The camera check walks a folder and stops at the first node that opens. The sound check
 * drives a PulseAudio main loop by hand on the calling thread until the connection is ready, fails
 * or runs out of time.
 */
#include "platform/access/AccesoCaptura.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace travia::plataforma {

bool accesoCamaras(const std::filesystem::path& carpeta) {
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta, ec);
  // A folder that cannot be listed counts as having no cameras, which is no refusal.
  if (ec) return true;
  bool rechazado = false;
  for (const auto& entrada : it) {
    if (!entrada.path().filename().string().starts_with("video")) continue;
    const int fd = ::open(entrada.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // Other errors leave the flag alone, but one EACCES beside a busy node still makes the answer
    // false if nothing opens.
    if (errno == EACCES || errno == EPERM) rechazado = true;
  }
  return !rechazado;
}

bool accesoServidorSonido(const std::optional<std::string>& servidor, std::chrono::milliseconds limite) {
  // Declared before the context so that it is freed after it: the context works through this
  // loop's API.
  const std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> bucle(pa_mainloop_new(), &pa_mainloop_free);
  if (!bucle) return false;
  const std::unique_ptr<pa_context, decltype(&pa_context_unref)> contexto(
      pa_context_new(pa_mainloop_get_api(bucle.get()), "Quelmara Travia"), &pa_context_unref);
  if (!contexto) return false;
  if (pa_context_connect(contexto.get(), servidor && !servidor->empty() ? servidor->c_str() : nullptr,
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return false;
  }
  const auto fin = std::chrono::steady_clock::now() + limite;
  bool listo = false;
  for (;;) {
    const pa_context_state_t estado = pa_context_get_state(contexto.get());
    if (estado == PA_CONTEXT_READY) {
      listo = true;
      break;
    }
    if (estado == PA_CONTEXT_FAILED || estado == PA_CONTEXT_TERMINATED) break;
    const auto queda = std::chrono::duration_cast<std::chrono::microseconds>(fin - std::chrono::steady_clock::now());
    // Leaving here also keeps a negative timeout from reaching pa_mainloop_prepare, which would
    // take it as a wait without end.
    if (queda.count() <= 0) break;
    // Each pass waits at most what is left, so an address that never answers
    // cannot hold the caller past the limit.
    if (pa_mainloop_prepare(bucle.get(), static_cast<int>(queda.count())) < 0) break;
    if (pa_mainloop_poll(bucle.get()) < 0) break;
    if (pa_mainloop_dispatch(bucle.get()) < 0) break;
  }
  pa_context_disconnect(contexto.get());
  return listo;
}

}  // namespace travia::plataforma
