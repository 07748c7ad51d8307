#include "platform/keychain/SecretosSistema.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace travia::plataforma {

namespace {

// Without the schema name among the matched attributes an item is exactly {service, account}: the same item
// `secret-tool` stores and finds, and the one we replace whoever wrote it.
const SecretSchema* esquema() {
  static const SecretSchema s = [] {
    SecretSchema e{};
    e.name = "org.quelmara.travia.Clave";
    e.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    e.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    e.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return e;
  }();
  return &s;
}

// One call against the secret service on a private main context, so the caller's thread needs no GLib loop,
// with a deadline that cancels the call. Cancellation is what bounds the wait: the D-Bus call and any unlock
// prompt libsecret started both end when their cancellable fires.
class Operacion {
 public:
  explicit Operacion(std::chrono::milliseconds espera)
      : contexto_(g_main_context_new()), cancelable_(g_cancellable_new()) {
    g_main_context_push_thread_default(contexto_);
    plazo_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(espera.count(), 1)));
    g_source_set_callback(plazo_, &Operacion::vencer, this, nullptr);
    g_source_attach(plazo_, contexto_);
  }

  ~Operacion() {
    soltarResultado();
    g_source_destroy(plazo_);
    g_source_unref(plazo_);
    g_main_context_pop_thread_default(contexto_);
    g_object_unref(cancelable_);
    g_main_context_unref(contexto_);
  }

  Operacion(const Operacion&) = delete;
  Operacion& operator=(const Operacion&) = delete;

  GCancellable* cancelable() const { return cancelable_; }
  bool vencida() const { return vencida_; }

  static void alTerminar(GObject*, GAsyncResult* resultado, gpointer yo) {
    static_cast<Operacion*>(yo)->resultado_ = G_ASYNC_RESULT(g_object_ref(resultado));
  }

  // Runs the private context until the call started with alTerminar as its callback has finished.
  GAsyncResult* esperar() {
    while (resultado_ == nullptr) g_main_context_iteration(contexto_, TRUE);
    return resultado_;
  }

  void soltarResultado() {
    if (resultado_ != nullptr) g_object_unref(resultado_);
    resultado_ = nullptr;
  }

  ErrorSecretos clasificar(const GError* error) const {
    if (vencida_ || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
      return ErrorSecretos::tiempoAgotado;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return ErrorSecretos::bloqueado;
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR) return ErrorSecretos::sinServicio;
    return ErrorSecretos::rechazado;
  }

  // The session bus connection is shared by the whole process; libsecret takes the same one. A desktop
  // program must not be killed because the bus went away (the default for that connection), so that is
  // switched off before the first secret call.
  std::expected<void, ErrorSecretos> prepararBus() {
    g_bus_get(G_BUS_TYPE_SESSION, cancelable_, &Operacion::alTerminar, this);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(esperar(), &error);
    soltarResultado();
    if (bus == nullptr) {
      auto fallo = vencida_ ? ErrorSecretos::tiempoAgotado : ErrorSecretos::sinServicio;
      g_clear_error(&error);
      return std::unexpected(fallo);
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    return {};
  }

 private:
  static gboolean vencer(gpointer yo) {
    auto* op = static_cast<Operacion*>(yo);
    op->vencida_ = true;
    g_cancellable_cancel(op->cancelable_);
    return G_SOURCE_REMOVE;
  }

  GMainContext* contexto_;
  GCancellable* cancelable_;
  GSource* plazo_ = nullptr;
  GAsyncResult* resultado_ = nullptr;
  bool vencida_ = false;
};

}  // namespace

std::string_view descripcion(ErrorSecretos error) noexcept {
  switch (error) {
    case ErrorSecretos::sinServicio: return "No hay ningún llavero del sistema disponible";
    case ErrorSecretos::bloqueado: return "El llavero del sistema está bloqueado";
    case ErrorSecretos::tiempoAgotado: return "El llavero del sistema no respondió a tiempo";
    case ErrorSecretos::rechazado: return "El llavero del sistema rechazó la operación";
  }
  return "El llavero del sistema rechazó la operación";
}

std::expected<void, ErrorSecretos> guardarSecreto(std::string_view servicio, std::string_view cuenta,
                                                  std::string_view valor, std::string_view etiqueta,
                                                  std::chrono::milliseconds espera) {
  Operacion op(espera);
  if (auto listo = op.prepararBus(); !listo) return listo;
  const std::string s(servicio), c(cuenta), e(etiqueta);
  SecretValue* secreto = secret_value_new(valor.data(), static_cast<gssize>(valor.size()), "text/plain");
  // Stored without a schema, as `secret-tool` stores: the keyring replaces only an item whose attributes
  // are all equal, and a schema would add its name to ours, so each side's store would leave a second item
  // beside the other's and a lookup could return the stale one.
  GHashTable* atributos = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(atributos, const_cast<char*>("service"), const_cast<char*>(s.c_str()));
  g_hash_table_insert(atributos, const_cast<char*>("account"), const_cast<char*>(c.c_str()));
  secret_password_storev_binary(nullptr, atributos, SECRET_COLLECTION_DEFAULT, e.c_str(), secreto, op.cancelable(),
                                &Operacion::alTerminar, &op);
  g_hash_table_unref(atributos);
  secret_value_unref(secreto);
  GError* error = nullptr;
  const bool bien = secret_password_store_finish(op.esperar(), &error);
  if (bien) return {};
  const auto fallo = error != nullptr ? op.clasificar(error) : ErrorSecretos::rechazado;
  g_clear_error(&error);
  return std::unexpected(fallo);
}

std::expected<std::optional<std::string>, ErrorSecretos> leerSecreto(std::string_view servicio,
                                                                     std::string_view cuenta,
                                                                     std::chrono::milliseconds espera) {
  Operacion op(espera);
  if (auto listo = op.prepararBus(); !listo) return std::unexpected(listo.error());
  const std::string s(servicio), c(cuenta);
  secret_password_lookup(esquema(), op.cancelable(), &Operacion::alTerminar, &op, "service", s.c_str(),
                         "account", c.c_str(), nullptr);
  GError* error = nullptr;
  SecretValue* secreto = secret_password_lookup_binary_finish(op.esperar(), &error);
  if (error != nullptr) {
    const auto fallo = op.clasificar(error);
    g_clear_error(&error);
    if (secreto != nullptr) secret_value_unref(secreto);
    return std::unexpected(fallo);
  }
  if (secreto == nullptr) return std::optional<std::string>{};
  gsize largo = 0;
  const gchar* datos = secret_value_get(secreto, &largo);
  std::string texto(datos, largo);
  secret_value_unref(secreto);
  return std::optional<std::string>(std::move(texto));
}

std::expected<void, ErrorSecretos> borrarSecreto(std::string_view servicio, std::string_view cuenta,
                                                 std::chrono::milliseconds espera) {
  Operacion op(espera);
  if (auto listo = op.prepararBus(); !listo) return listo;
  const std::string s(servicio), c(cuenta);
  secret_password_clear(esquema(), op.cancelable(), &Operacion::alTerminar, &op, "service", s.c_str(),
                        "account", c.c_str(), nullptr);
  GError* error = nullptr;
  secret_password_clear_finish(op.esperar(), &error);
  if (error == nullptr) return {};  // nothing to delete is not a failure
  const auto fallo = op.clasificar(error);
  g_clear_error(&error);
  return std::unexpected(fallo);
}

}  // namespace travia::plataforma
