/*
 * Keeps a table from each origin of options to the producer that lists them, and runs the right
 * one on request. Fonts are registered from the start; other origins are added, replaced or
 * removed through registrarProductor. A lookup copies the producer under the lock and calls it
 * after release, so a slow listing blocks no one else.
 */
#include "sources/ListasCaptura.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/fonts/FamiliasTipograficas.h"
#include "platform/queues/FueraDePrincipal.h"
#include "sources/PermisosCaptura.h"

namespace travia::ListasCaptura {

namespace {

struct Productores {
  // guards: porOrigen; a producer runs on a copy, never under it.
  std::mutex cerrojo;
  std::map<OrigenOpcionesCaptura, ProductorListaCaptura> porOrigen{
      {OrigenOpcionesCaptura::fuentesTipograficas,
       [](const ConsultaListaCaptura& c) {
         return ResultadoOpcionesCaptura{.opciones = fuentesTipograficas(c.fuente)};
       }},
  };
};

Productores& productores() {
  // Built on first use, which C++ makes safe between threads, so registration does not depend on
  // the order of static initialisation.
  static Productores p;
  return p;
}

}  // namespace

ProductorListaCaptura registrarProductor(OrigenOpcionesCaptura origen, ProductorListaCaptura productor) {
  auto& p = productores();
  std::scoped_lock cerrojo(p.cerrojo);
  ProductorListaCaptura anterior;
  // The moved-from entry is replaced or erased before the lock is released, so no lookup sees it
  // empty.
  if (const auto it = p.porOrigen.find(origen); it != p.porOrigen.end()) anterior = std::move(it->second);
  if (productor) {
    p.porOrigen.insert_or_assign(origen, std::move(productor));
  } else {
    p.porOrigen.erase(origen);
  }
  return anterior;
}

ResultadoOpcionesCaptura producir(OrigenOpcionesCaptura origen, const ConsultaListaCaptura& consulta) {
  // Every producer asks a server or walks the machine; on the main queue the window would wait for it.
  TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL("ListasCaptura::producir");
  ProductorListaCaptura productor;
  {
    auto& p = productores();
    std::scoped_lock cerrojo(p.cerrojo);
    if (const auto it = p.porOrigen.find(origen); it != p.porOrigen.end()) productor = it->second;
  }
  // An origin without a producer gives an empty result, not an error.
  return productor ? productor(consulta) : ResultadoOpcionesCaptura{};
}

// The options are kept even without the permission; the warning only goes with them.
ResultadoOpcionesCaptura conPermiso(PermisoCaptura permiso, std::vector<OpcionAjusteCaptura> opciones) {
  ResultadoOpcionesCaptura resultado{.opciones = std::move(opciones)};
  if (PermisosCaptura::estado(permiso) != EstadoPermisoCaptura::concedido)
    resultado.aviso = PermisosCaptura::aviso(permiso);
  return resultado;
}

std::vector<OpcionAjusteCaptura> fuentesTipograficas(const std::string& elegida) {
  std::vector<OpcionAjusteCaptura> opciones;
  // No chosen font counts as found, so nothing is added for it.
  bool esta = elegida.empty();
  for (auto& familia : plataforma::familiasTipograficas()) {
    esta = esta || familia == elegida;
    opciones.emplace_back(familia, familia);
  }
  if (!esta) {
    // Stored by a collection made elsewhere: it draws in the substitute, so
    // that is what the choice shows.
    const std::string dibujada = plataforma::familiaDibujada(elegida);
    // The stored name remains the value and only the label changes, so showing the list does not
    // alter the setting.
    opciones.insert(opciones.begin(), OpcionAjusteCaptura(elegida, dibujada.empty() ? elegida : dibujada));
  }
  return opciones;
}

const std::string& fuenteTipograficaPorDefecto() {
  // Worked out once and kept for the life of the program, which makes the returned reference stay
  // valid.
  static const std::string familia = [] {
    std::string f = plataforma::familiaDibujada("sans-serif");
    return f.empty() ? std::string("sans-serif") : f;
  }();
  return familia;
}

}  // namespace travia::ListasCaptura
