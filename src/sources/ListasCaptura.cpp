#include "sources/ListasCaptura.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/fonts/FamiliasTipograficas.h"
#include "sources/PermisosCaptura.h"

namespace travia::ListasCaptura {

namespace {

struct Productores {
  std::mutex cerrojo;
  std::map<OrigenOpcionesCaptura, ProductorListaCaptura> porOrigen{
      {OrigenOpcionesCaptura::fuentesTipograficas,
       [](const ConsultaListaCaptura&) { return ResultadoOpcionesCaptura{.opciones = fuentesTipograficas()}; }},
  };
};

Productores& productores() {
  static Productores p;
  return p;
}

}  // namespace

ProductorListaCaptura registrarProductor(OrigenOpcionesCaptura origen, ProductorListaCaptura productor) {
  auto& p = productores();
  std::scoped_lock cerrojo(p.cerrojo);
  ProductorListaCaptura anterior;
  if (const auto it = p.porOrigen.find(origen); it != p.porOrigen.end()) anterior = std::move(it->second);
  if (productor) {
    p.porOrigen.insert_or_assign(origen, std::move(productor));
  } else {
    p.porOrigen.erase(origen);
  }
  return anterior;
}

ResultadoOpcionesCaptura producir(OrigenOpcionesCaptura origen, const ConsultaListaCaptura& consulta) {
  ProductorListaCaptura productor;
  {
    auto& p = productores();
    std::scoped_lock cerrojo(p.cerrojo);
    if (const auto it = p.porOrigen.find(origen); it != p.porOrigen.end()) productor = it->second;
  }
  return productor ? productor(consulta) : ResultadoOpcionesCaptura{};
}

ResultadoOpcionesCaptura conPermiso(PermisoCaptura permiso, std::vector<OpcionAjusteCaptura> opciones) {
  ResultadoOpcionesCaptura resultado{.opciones = std::move(opciones)};
  if (PermisosCaptura::estado(permiso) != EstadoPermisoCaptura::concedido)
    resultado.aviso = PermisosCaptura::aviso(permiso);
  return resultado;
}

std::vector<OpcionAjusteCaptura> fuentesTipograficas() {
  std::vector<OpcionAjusteCaptura> opciones;
  for (auto& familia : plataforma::familiasTipograficas()) opciones.emplace_back(familia, familia);
  return opciones;
}

}  // namespace travia::ListasCaptura
