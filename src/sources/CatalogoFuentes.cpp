/*
 * Joins the capture and content types into one fixed table and keeps a separate, changeable
 * registry of constructors by type id. Registration checks the id against the table first.
 * crearFuente() then needs both a row and a constructor, and gives null when either is missing.
 * The table needs no lock once built; the registry is used under its own.
 */
#include "sources/CatalogoFuentes.h"

#include <map>
#include <mutex>
#include <utility>

#include "sources/TiposFuente.h"

namespace travia::CatalogoFuentes {

namespace {

struct Tabla {
  std::vector<TipoFuenteCaptura> tipos;
  std::map<std::string, const TipoFuenteCaptura*, std::less<>> porId;
};

const Tabla& tabla() {
  // Built once, on first use from any thread (registrations run during
  // static initialisation, so no namespace-scope object may hold it).
  static const Tabla t = [] {
    Tabla nueva;
    nueva.tipos = detalle::tiposCaptura();
    for (auto& fila : detalle::tiposContenido()) nueva.tipos.push_back(std::move(fila));
    // The pointers stay valid because no row is added after this, and moving a vector keeps its
    // elements in place.
    for (const auto& fila : nueva.tipos) nueva.porId.emplace(fila.id, &fila);
    return nueva;
  }();
  return t;
}

struct Constructores {
  // guards: porId.
  std::mutex cerrojo;
  std::map<std::string, ConstructorFuente, std::less<>> porId;
};

Constructores& constructores() {
  // Made on first use, so registrations during static initialisation find it ready whatever the
  // order of the files.
  static Constructores c;
  return c;
}

}  // namespace

const std::vector<TipoFuenteCaptura>& tipos() { return tabla().tipos; }

const TipoFuenteCaptura* tipo(std::string_view id) {
  const auto& porId = tabla().porId;
  const auto it = porId.find(id);
  return it == porId.end() ? nullptr : it->second;
}

bool registrarConstructor(std::string_view id, ConstructorFuente constructor) {
  if (tipo(id) == nullptr) return false;
  auto& c = constructores();
  std::scoped_lock cerrojo(c.cerrojo);
  c.porId.insert_or_assign(std::string(id), std::move(constructor));
  return true;
}

ConstructorFuente constructorRegistrado(std::string_view id) {
  auto& c = constructores();
  std::scoped_lock cerrojo(c.cerrojo);
  const auto it = c.porId.find(id);
  // Returns a copy, so the caller can run it after the lock is released, even if it is replaced
  // meanwhile.
  return it == c.porId.end() ? ConstructorFuente{} : it->second;
}

std::shared_ptr<FuenteMedios> crearFuente(std::string_view id, const DiccionarioAjustes& ajustes) {
  const TipoFuenteCaptura* fila = tipo(id);
  if (fila == nullptr) return nullptr;
  const ConstructorFuente constructor = constructorRegistrado(id);
  if (!constructor) return nullptr;
  return constructor(fila->id, ajustes);
}

}  // namespace travia::CatalogoFuentes
