/*
 * Builds the monitor, window and application lists offered as settings options, and maps a stored
 * display text back to a position. Each list goes from content read to filter, sort and option,
 * where the option's value is what settings store and its label is what the operator reads. The
 * window list asks within a time limit and turns a failure into a warning. The other two read the
 * content directly and fall back to an empty or shorter list. Settings reach all three through the
 * producers registered at the end.
 */
#include "sources/screen/ListasCapturaPantalla.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "foundation/Idioma.h"
#include "platform/sound/ModeloDispositivosSonido.h"
#include "platform/unicode/Unicode.h"
#include "sources/ListasCaptura.h"
#include "sources/PermisosCaptura.h"

namespace travia::ListasCaptura {

using plataforma::AplicacionCompartible;
using plataforma::ContenidoCompartible;
using plataforma::ErrorPantalla;
using plataforma::VentanaCompartible;

std::vector<std::uint32_t> pantallasActivas(const ContenidoCompartible& contenido) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = 0; i < contenido.pantallas.size(); ++i) v.push_back(i);
  return v;
}

// A number outside the list comes back as digits too, so with two monitors 7 gives "7", which
// idPantalla reads back as 7.
std::string uuidPantalla(const ContenidoCompartible& contenido, std::uint32_t pantalla) {
  if (pantalla < contenido.pantallas.size() && !contenido.pantallas[pantalla].nombre.empty()) {
    return contenido.pantallas[pantalla].nombre;
  }
  return std::to_string(pantalla);
}

namespace {

// The first monitor flagged as main wins. With none flagged the answer is 0, even for an empty
// list, so 0 does not prove that a monitor exists.
std::uint32_t principal(const ContenidoCompartible& contenido) {
  for (std::uint32_t i = 0; i < contenido.pantallas.size(); ++i) {
    if (contenido.pantallas[i].principal) return i;
  }
  return 0;
}

}  // namespace

// Names are compared before digits are read, so a monitor whose name is "1" wins over position 1.
// The result may lie outside the list: "+7" gives 7 with two monitors, and the caller must check
// the range.
std::uint32_t idPantalla(const ContenidoCompartible& contenido, const std::string& uuid) {
  if (uuid.empty()) return principal(contenido);
  for (std::uint32_t i = 0; i < contenido.pantallas.size(); ++i) {
    if (uuidPantalla(contenido, i) == uuid) return i;
  }
  // Digits with an optional sign; a negative value, anything else or an
  // overflow reads as no number.
  std::string_view t = uuid;
  bool negativo = false;
  // The text is not empty here, so front() is valid. The sign is taken off by hand because
  // from_chars accepts no plus sign, and no minus for an unsigned type.
  if (t.front() == '+' || t.front() == '-') {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  std::uint32_t n = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // A lone sign leaves nothing to read, "1x" stops before the end, and 99999999999 does not fit 32
  // bits; all three fall back to the main display. "-0" still counts as 0.
  if (t.empty() || ec != std::errc() || fin != t.data() + t.size() || (negativo && n != 0)) {
    return principal(contenido);
  }
  return n;
}

std::vector<OpcionAjusteCaptura> pantallas() {
  std::vector<OpcionAjusteCaptura> opciones;
  auto contenido = plataforma::leerContenidoCompartible(true);
  if (!contenido) return opciones;
  const std::uint32_t main = principal(*contenido);
  for (std::uint32_t i : pantallasActivas(*contenido)) {
    const auto& p = contenido->pantallas[i];
    // The label counts from 1 but the stored number from 0: a first monitor without a name is
    // shown as 1 and stored as "0".
    std::string etiqueta = T("Pantalla {0}: {1} {2}x{3}", static_cast<int>(i + 1),
                             p.etiqueta.empty() ? T("Pantalla") : p.etiqueta, p.ancho, p.alto);
    if (i == main) etiqueta += " " + T("(principal)");
    opciones.push_back({ValorAjuste::texto(uuidPantalla(*contenido, i)), std::move(etiqueta)});
  }
  return opciones;
}

// Sorts by a key computed once per application instead of at every comparison. Equal keys keep
// their incoming order.
void ordenarAplicaciones(std::vector<AplicacionCompartible>& apps) {
  std::vector<std::pair<std::string, AplicacionCompartible>> conClave;
  // std::move only makes a reference here, so the name is still intact when the key is computed;
  // the move itself happens inside emplace_back.
  for (auto& a : apps) conClave.emplace_back(plataforma::claveOrdenSinMayusculas(a.nombre), std::move(a));
  std::stable_sort(conClave.begin(), conClave.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  apps.clear();
  for (auto& [clave, a] : conClave) apps.push_back(std::move(a));
}

// "Alfa" and "alfa" share a collation key, so the exact name decides and puts "Alfa" first,
// because 'A' comes before 'a' in code order. Windows equal in all three parts keep their incoming
// order.
void ordenarVentanas(std::vector<VentanaCompartible>& ventanas) {
  // A strict weak ordering: the collation key first, then the exact name
  // (so names that collate alike but differ stay grouped and ordered), then
  // the title in NFC by code points.
  struct Clave {
    std::string coleccion;
    std::string nombre;
    std::string titulo;
    bool operator<(const Clave& o) const {
      return std::tie(coleccion, nombre, titulo) < std::tie(o.coleccion, o.nombre, o.titulo);
    }
  };
  std::vector<std::pair<Clave, VentanaCompartible>> conClave;
  for (auto& v : ventanas) {
    // The key must be complete before the window is moved away below. A missing title sorts like
    // an empty one, first within its application name.
    Clave c{plataforma::claveOrdenSinMayusculas(v.nombreAplicacion), v.nombreAplicacion,
            plataforma::normalizarNFC(v.titulo.value_or(""))};
    conClave.emplace_back(std::move(c), std::move(v));
  }
  std::stable_sort(conClave.begin(), conClave.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ventanas.clear();
  for (auto& [clave, v] : conClave) ventanas.push_back(std::move(v));
}

std::vector<OpcionAjusteCaptura> aplicaciones() {
  std::vector<OpcionAjusteCaptura> opciones;
  std::vector<AplicacionCompartible> apps;
  // A failed read leaves the list empty rather than ending the call, so programs playing sound can
  // still be offered.
  if (auto contenido = plataforma::leerContenidoCompartible(true)) apps = std::move(contenido->aplicaciones);
  // A program that only plays sound (a command-line player, a music daemon)
  // owns no window; the sound server knows it by the same executable name.
  auto sonido = plataforma::ModeloDispositivosSonido::compartido();
  if (sonido->conectado()) {
    const pid_t propio = getpid();
    for (const auto& e : sonido->entradasSumidero()) {
      // Without an executable name there is nothing to store as the option's value. Our own
      // streams are left out as well.
      if (e.binario.empty() || (e.pid && *e.pid == propio)) continue;
      // The list grows inside this loop, so the check also keeps a program with two streams from
      // appearing twice, not just one that already owns a window.
      if (std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.id == e.binario; })) continue;
      apps.push_back({e.binario, e.aplicacion.empty() ? e.binario : e.aplicacion, static_cast<pid_t>(e.pid.value_or(0))});
    }
  }
  ordenarAplicaciones(apps);
  for (const auto& a : apps) {
    opciones.push_back({ValorAjuste::texto(a.id), a.nombre.empty() ? a.id : a.nombre});
  }
  return opciones;
}

// An empty list without a warning means that no window passed the filters; a missing permission or
// a failed read always sets the warning.
ResultadoOpcionesCaptura ventanas(bool mostrarVacias, bool mostrarOcultas) {
  ResultadoOpcionesCaptura r;
  if (PermisosCaptura::estado(PermisoCaptura::pantalla) != EstadoPermisoCaptura::concedido) {
    r.aviso = PermisosCaptura::aviso(PermisoCaptura::pantalla);
    return r;
  }
  auto contenido = contenidoCompartible(!mostrarOcultas);
  if (!contenido) {
    r.aviso = avisoErrorCaptura(contenido.error())();
    return r;
  }
  const pid_t propio = getpid();
  std::vector<VentanaCompartible> elegidas;
  for (auto& v : contenido->ventanas) {
    // These rules hold whatever the caller asks to show: mostrarVacias lifts only the title check
    // below, so a 1x1 window stays out even then.
    if (v.aplicacion.empty() || v.pid == propio || v.capa != 0) continue;
    if (!mostrarVacias && v.titulo.value_or("").empty()) continue;
    if (v.ancho <= 1 || v.alto <= 1) continue;
    elegidas.push_back(std::move(v));
  }
  ordenarVentanas(elegidas);
  for (const auto& v : elegidas) {
    // The setting holds a double, which represents every 32-bit window id exactly.
    r.opciones.push_back(
        {ValorAjuste::numero(static_cast<double>(v.id)), "[" + v.nombreAplicacion + "] " + v.titulo.value_or("")});
  }
  return r;
}

std::expected<ContenidoCompartible, FalloCapturaPantalla> contenidoCompartible(bool soloEnPantalla, double limite,
                                                                               plataforma::PeticionContenido peticion) {
  auto r = plataforma::pedirContenidoCompartible(soloEnPantalla, limite, std::move(peticion));
  if (!r) return std::unexpected(FalloCapturaPantalla{r.error(), {}});
  return std::move(*r);
}

// Returns a function rather than a text, so the wording is produced when it is called. The
// permission, however, is checked now, and a missing one takes precedence over the platform's
// error.
Redaccion avisoErrorCaptura(const FalloCapturaPantalla& fallo) {
  if (!fallo.error) return fallo.mensaje;
  if (PermisosCaptura::estado(PermisoCaptura::pantalla) != EstadoPermisoCaptura::concedido) {
    return [] { return PermisosCaptura::aviso(PermisoCaptura::pantalla); };
  }
  // The error is captured by value because the returned function may outlive `fallo`.
  return
      [error = *fallo.error] { return T("No se pudo capturar: {0}", T(plataforma::descripcionErrorPantalla(error))); };
}

void registrarListasPantalla() {
  registrarProductor(OrigenOpcionesCaptura::pantallas, [](const ConsultaListaCaptura&) {
    return ResultadoOpcionesCaptura{pantallas(), std::nullopt};
  });
  registrarProductor(OrigenOpcionesCaptura::ventanas,
                     [](const ConsultaListaCaptura& c) { return ventanas(c.mostrarVacias, c.mostrarOcultas); });
  registrarProductor(OrigenOpcionesCaptura::aplicaciones, [](const ConsultaListaCaptura&) {
    return ResultadoOpcionesCaptura{aplicaciones(), std::nullopt};
  });
}

}  // namespace travia::ListasCaptura
