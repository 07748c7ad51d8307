/*
 * Asks the desktop's file browser over D-Bus to select files and, failing that, opens their
 * folders. The single-file entry wraps its path in a list for revelarArchivos, which makes the
 * paths absolute and tries mostrarEnNavegador first. When that returns false, each distinct parent
 * folder goes to the default program. GLib results sit in unique_ptrs with the deleters below, so
 * the early returns release them.
 */
#include "platform/desktop/RevelarArchivo.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

#include "platform/queues/FueraDePrincipal.h"

namespace travia::plataforma {

namespace {

struct LiberarGObject {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
struct LiberarError {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
struct LiberarTexto {
  void operator()(gchar* t) const { g_free(t); }
};
using Texto = std::unique_ptr<gchar, LiberarTexto>;

Texto uri(const std::filesystem::path& ruta) { return Texto(g_filename_to_uri(ruta.c_str(), nullptr, nullptr)); }

bool mostrarEnNavegador(const std::vector<std::filesystem::path>& archivos, std::chrono::milliseconds espera) {
  // A connection of its own, opened for this call and closed after it: GIO's shared session connection is
  // made once per process and kept, so it would still point at a bus that has since gone (a new login session,
  // a restarted bus), and GIO ends the whole process when that shared connection closes.
  GError* fallo = nullptr;
  Texto direccionBus(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &fallo));
  std::unique_ptr<GError, LiberarError> guardaFallo(fallo);
  if (!direccionBus) return false;
  GError* falloConexion = nullptr;
  std::unique_ptr<GDBusConnection, LiberarGObject> bus(g_dbus_connection_new_for_address_sync(
      direccionBus.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &falloConexion));
  std::unique_ptr<GError, LiberarError> guardaConexion(falloConexion);
  if (!bus) return false;
  // Declared after `bus`, so it is destroyed before it: the connection is closed while this
  // function still holds its reference.
  struct Cerrar {
    GDBusConnection* conexion;
    ~Cerrar() { g_dbus_connection_close_sync(conexion, nullptr, nullptr); }
  } cerrar{bus.get()};
  GVariantBuilder lista;
  g_variant_builder_init(&lista, G_VARIANT_TYPE("as"));
  for (const auto& archivo : archivos) {
    const Texto direccion = uri(archivo);
    if (!direccion) {
      // Frees the entries gathered so far, since no call will consume the builder. One path
      // without a URI gives up the whole request.
      g_variant_builder_clear(&lista);
      return false;
    }
    g_variant_builder_add(&lista, "s", direccion.get());
  }
  GError* falloLlamada = nullptr;
  // "(ass)" is the array of URIs plus a startup id; g_variant_new consumes the builder and the
  // call takes the floating result. With no reply in time, or an error reply, the result is null.
  GVariant* respuesta = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &lista, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(espera.count()), nullptr, &falloLlamada);
  std::unique_ptr<GError, LiberarError> guardaLlamada(falloLlamada);
  if (!respuesta) return false;
  g_variant_unref(respuesta);
  return true;
}

}  // namespace

bool abrirConProgramaPredeterminado(const std::filesystem::path& ruta) {
  std::error_code fallo;
  const auto absoluta = std::filesystem::absolute(ruta, fallo);
  if (fallo) return false;
  const Texto direccion = uri(absoluta);
  return direccion && g_app_info_launch_default_for_uri(direccion.get(), nullptr, nullptr);
}

RevelacionArchivo revelarArchivo(const std::filesystem::path& archivo, std::chrono::milliseconds espera) {
  // Checked here as well as in revelarArchivos, so the message names the function that was called.
  TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL("revelarArchivo");
  return revelarArchivos({archivo}, espera);
}

RevelacionArchivo revelarArchivos(const std::vector<std::filesystem::path>& archivos,
                                  std::chrono::milliseconds espera) {
  TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL("revelarArchivos");
  if (archivos.empty()) return RevelacionArchivo::ninguna;
  std::vector<std::filesystem::path> absolutos;
  for (const auto& a : archivos) absolutos.push_back(std::filesystem::absolute(a));
  if (mostrarEnNavegador(absolutos, espera)) return RevelacionArchivo::seleccionado;
  std::vector<std::filesystem::path> carpetas;
  bool abierta = false;
  for (const auto& a : absolutos) {
    // Files that share a folder open it once: /v/a, /v/b and /w/c open /v and /w.
    if (std::ranges::find(carpetas, a.parent_path()) != carpetas.end()) continue;
    carpetas.push_back(a.parent_path());
    // The launch stands to the left of ||, so it runs for every new folder; the other way round,
    // the first success would skip the rest.
    abierta = abrirConProgramaPredeterminado(carpetas.back()) || abierta;
  }
  return abierta ? RevelacionArchivo::carpetaAbierta : RevelacionArchivo::ninguna;
}

}  // namespace travia::plataforma
