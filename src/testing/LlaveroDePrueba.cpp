#include "testing/LlaveroDePrueba.h"

#include <poll.h>
#include <stdlib.h>

#include <fstream>
#include <random>

#include <fmt/format.h>

namespace travia::pruebas {

namespace {

using namespace std::chrono_literals;

// Only our own keyring may answer on this bus: with no service directories the bus cannot auto-start a
// second, locked keyring that would make every call fail.
constexpr const char* kConfiguracionBus = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

template <class Condicion>
bool esperarHasta(std::chrono::milliseconds plazo, Condicion condicion) {
  const auto fin = std::chrono::steady_clock::now() + plazo;
  while (!condicion()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

std::string primeraLinea(const std::filesystem::path& archivo) {
  std::ifstream f(archivo);
  std::string linea;
  std::getline(f, linea);
  return linea;
}

}  // namespace

LlaveroDePrueba& LlaveroDePrueba::compartido() {
  static LlaveroDePrueba instancia;
  return instancia;
}

LlaveroDePrueba::LlaveroDePrueba() { fallo_ = arrancar(); }

LlaveroDePrueba::~LlaveroDePrueba() {
  llavero_.reset();
  bus_.reset();
  std::error_code ec;
  if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_, ec);
}

OpcionesProceso LlaveroDePrueba::opciones(std::vector<std::string> argumentos) const {
  OpcionesProceso o;
  o.argumentos = std::move(argumentos);
  const auto casa = (carpeta_ / "casa").string();
  o.entorno = {{"HOME", casa},
               {"XDG_RUNTIME_DIR", casa},
               {"XDG_DATA_HOME", casa + "/datos"},
               {"XDG_CONFIG_HOME", casa + "/config"},
               {"XDG_CACHE_HOME", casa + "/cache"},
               {"DBUS_SESSION_BUS_ADDRESS", direccion_}};
  // A display would let the keyring try a graphical prompt; a leftover control socket would point at
  // someone else's keyring.
  o.quitarEntorno = {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"};
  return o;
}

std::optional<std::string> LlaveroDePrueba::arrancar() {
  char plantilla[] = "/tmp/travia-llavero-XXXXXX";
  if (mkdtemp(plantilla) == nullptr) return "no se pudo crear la carpeta temporal del llavero";
  carpeta_ = plantilla;
  std::filesystem::create_directories(carpeta_ / "casa");
  std::filesystem::permissions(carpeta_ / "casa", std::filesystem::perms::owner_all);

  const auto configuracion = carpeta_ / "bus.conf";
  std::ofstream(configuracion) << fmt::format(kConfiguracionBus, (carpeta_ / "bus").string());
  OpcionesProceso ob;
  ob.argumentos = {"dbus-daemon", "--config-file=" + configuracion.string(), "--nofork", "--print-address=1"};
  ob.salida = carpeta_ / "bus.out";
  auto bus = ProcesoHijo::lanzar(ob);
  if (!bus) return bus.error();
  bus_.emplace(std::move(*bus));
  if (!esperarHasta(5s, [&] { return primeraLinea(ob.salida).starts_with("unix:"); }))
    return "dbus-daemon no publicó su dirección a tiempo";
  direccion_ = primeraLinea(ob.salida);

  // gnome-keyring only creates and unlocks the login keyring for a non-empty password; a random one per
  // run keeps the throw-away keyring from sharing a built-in secret.
  std::random_device azar;
  const auto clave = fmt::format("{:08x}{:08x}", azar(), azar());
  auto ol = opciones({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"});
  ol.entrada = clave;
  ol.salida = carpeta_ / "llavero.out";
  auto llavero = ProcesoHijo::lanzar(ol);
  if (!llavero) return llavero.error();
  llavero_.emplace(std::move(*llavero));

  setenv("DBUS_SESSION_BUS_ADDRESS", direccion_.c_str(), 1);
  // The daemon takes its bus name before it has made the login keyring the default one; a store in that
  // window would land in another collection. Ready means the "default" alias names a collection.
  const bool listo = esperarHasta(10s, [&] {
    auto r = ejecutarProceso(opciones({"dbus-send", "--session", "--dest=org.freedesktop.secrets", "--print-reply",
                                       "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
                                       "string:default"}),
                             2s);
    return r && r->salida.find("/org/freedesktop/secrets/collection/") != std::string::npos;
  });
  if (!listo) return "gnome-keyring no abrió su llavero a tiempo en el bus privado";
  return std::nullopt;
}

ResultadoProceso LlaveroDePrueba::ejecutar(std::vector<std::string> argumentos, std::string entrada) const {
  auto o = opciones(std::move(argumentos));
  o.entrada = std::move(entrada);
  auto r = ejecutarProceso(std::move(o), 10s);
  return r ? *r : ResultadoProceso{};
}

}  // namespace travia::pruebas
