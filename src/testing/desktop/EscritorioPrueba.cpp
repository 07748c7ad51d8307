/*
 * Starts a dbus-daemon on a socket in a temporary folder and plays the file browser that desktop
 * code would call on such a bus. The bus has to be up before the browser is built, since the
 * browser connects to the address it is given while being constructed. From then on a thread runs
 * the GLib loop that receives ShowItems calls and stores their URIs under a mutex, from which
 * pedidos copies them for the test.
 */
#include "testing/desktop/EscritorioPrueba.h"

#include <gio/gio.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace travia::pruebas {

using namespace std::chrono_literals;

BusSesionPrueba::BusSesionPrueba() : carpeta_("travia-bus") {
  direccion_ = "unix:path=" + (carpeta_.ruta() / "bus").string();
  OpcionesProceso o;
  o.argumentos = {"dbus-daemon", "--session", "--nofork", "--address=" + direccion_};
  o.salida = carpeta_.ruta() / "dbus.log";
  auto p = ProcesoHijo::lanzar(o);
  if (p) proceso_.emplace(std::move(*p));
  // The launch returns before the daemon has bound its socket, so its file is polled for up to 500
  // x 20 ms, 10 seconds. A failed launch skips the wait, and listo then reports false.
  for (int i = 0; i < 500 && proceso_ && !std::filesystem::exists(carpeta_.ruta() / "bus"); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", direccion_.c_str(), 1);
}

bool BusSesionPrueba::listo() const { return proceso_ && std::filesystem::exists(carpeta_.ruta() / "bus"); }

struct NavegadorArchivosFalso::Estado {
  GMainContext* contexto = nullptr;
  GMainLoop* bucle = nullptr;
  GDBusConnection* conexion = nullptr;
  std::thread hilo;
  mutable std::mutex cerrojo;
  std::vector<std::string> pedidos;

  static void llamada(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parametros,
                      GDBusMethodInvocation* invocacion, gpointer datos) {
    auto* yo = static_cast<Estado*>(datos);
    GVariantIter* uris = nullptr;
    const gchar* arranque = nullptr;
    // The iterator belongs to this function and is freed below, while "&s" only borrows strings
    // from parametros; emplace_back copies each URI before they go.
    g_variant_get(parametros, "(as&s)", &uris, &arranque);
    const gchar* u = nullptr;
    while (g_variant_iter_next(uris, "&s", &u)) {
      std::lock_guard g(yo->cerrojo);
      yo->pedidos.emplace_back(u);
    }
    g_variant_iter_free(uris);
    // ShowItems declares no output, so the reply is empty, but it is still sent because the caller
    // may be waiting for it.
    g_dbus_method_invocation_return_value(invocacion, nullptr);
  }
};

NavegadorArchivosFalso::NavegadorArchivosFalso(const std::string& direccionBus) : estado_(std::make_unique<Estado>()) {
  auto& e = *estado_;
  e.contexto = g_main_context_new();
  e.bucle = g_main_loop_new(e.contexto, FALSE);
  // Calls are dispatched in the context that was the thread's default when the object was registered.
  g_main_context_push_thread_default(e.contexto);
  e.conexion = g_dbus_connection_new_for_address_sync(
      direccionBus.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (e.conexion) {
    const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable tabla = {&Estado::llamada, nullptr, nullptr, {}};
    g_dbus_connection_register_object(e.conexion, "/org/freedesktop/FileManager1", info->interfaces[0], &tabla, &e,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // The name is requested after the object is registered, so a client that sees the name owned
    // finds ShowItems already there.
    GVariant* r =
        g_dbus_connection_call_sync(e.conexion, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 0U), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }
  g_main_context_pop_thread_default(e.contexto);
  // The loop runs even without a connection, which lets the destructor stop and join the thread
  // the same way in both cases. The captured Estado is on the heap and outlives the thread.
  e.hilo = std::thread([&e] {
    g_main_context_push_thread_default(e.contexto);
    g_main_loop_run(e.bucle);
    g_main_context_pop_thread_default(e.contexto);
  });
}

NavegadorArchivosFalso::~NavegadorArchivosFalso() {
  auto& e = *estado_;
  // Quit from inside the loop: a quit that comes before the thread has
  // entered g_main_loop_run is lost, and the join would wait for good.
  g_main_context_invoke(
      e.contexto,
      [](gpointer bucle) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(bucle));
        return G_SOURCE_REMOVE;
      },
      e.bucle);
  // The thread uses the context and the loop until it ends, so they are released only after the
  // join.
  e.hilo.join();
  if (e.conexion) g_object_unref(e.conexion);
  g_main_loop_unref(e.bucle);
  g_main_context_unref(e.contexto);
}

std::vector<std::string> NavegadorArchivosFalso::pedidos() const {
  std::lock_guard g(estado_->cerrojo);
  return estado_->pedidos;
}

}  // namespace travia::pruebas
