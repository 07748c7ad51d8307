#include "platform/access/AccesoCaptura.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace travia::plataforma {

bool accesoPantalla(const std::optional<std::string>& pantalla, bool conVentanas) {
  // Without DISPLAY xcb would still try ":0"; a session without one has no X.
  if (!pantalla || pantalla->empty()) return false;
  xcb_connection_t* c = xcb_connect(pantalla->c_str(), nullptr);
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conexion(c, &xcb_disconnect);
  if (c == nullptr || xcb_connection_has_error(c) != 0) return false;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return false;
  if (!conVentanas) return true;
  const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
  if (composite == nullptr || composite->present == 0) return false;
  xcb_composite_query_version_reply_t* version =
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr);
  if (version == nullptr) return false;
  const bool basta = version->major_version > 0 || version->minor_version >= 2;
  std::free(version);
  return basta;
}

bool accesoCamaras(const std::filesystem::path& carpeta) {
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta, ec);
  if (ec) return true;
  bool rechazado = false;
  for (const auto& entrada : it) {
    if (!entrada.path().filename().string().starts_with("video")) continue;
    const int fd = ::open(entrada.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno == EACCES || errno == EPERM) rechazado = true;
  }
  return !rechazado;
}

bool accesoServidorSonido(const std::optional<std::string>& servidor, std::chrono::milliseconds limite) {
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
