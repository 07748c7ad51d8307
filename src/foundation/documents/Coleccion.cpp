/*
 * Turns the operator's saved show into JSON and back, with the load, save and lookup steps around
 * that. Saving runs down the tree, from the collection to its scenes, elements, sources and
 * filters, through the to_json overloads nlohmann picks by type, and hands the finished text to
 * escribirDocumento. Loading takes the reverse path and is all or nothing: when decoding fails
 * anywhere, cargar falls back to the initial collection. Each from_json asks for the member names
 * its to_json writes, so a name has to change in both.
 */
#include "foundation/documents/Coleccion.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/Idioma.h"
#include "foundation/LecturaJSON.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "foundation/documents/Perfil.h"

namespace travia {

namespace {

constexpr const char* kArchivo = "escenas.json";

// Returns its own argument, so the reference lives only as long as the caller's value. diccionario
// needs the check because items() also walks arrays, with the indexes as keys: ["a"] would pass as
// {"0": "a"}.
const nlohmann::json& objeto(const nlohmann::json& j) {
  if (!j.is_object()) throw ErrorJSON("Expected to decode a dictionary but found another value instead.");
  return j;
}

template <class V>
std::vector<V> lista(const nlohmann::json& j) {
  // A range-for over a JSON object visits its values, so without this check an object would be
  // accepted as a list.
  if (!j.is_array()) throw ErrorJSON("Expected to decode an array but found another value instead.");
  std::vector<V> salida;
  salida.reserve(j.size());
  // An element that throws abandons the whole list; no shortened list is returned.
  for (const auto& e : j) salida.push_back(e.template get<V>());
  return salida;
}

template <class V, class Leer>
std::map<std::string, V> diccionario(const nlohmann::json& j, Leer leer) {
  std::map<std::string, V> salida;
  for (const auto& [clave, valor] : objeto(j).items()) salida.emplace(clave, leer(valor));
  return salida;
}

DiccionarioAjustes ajustes(const nlohmann::json& j) {
  return diccionario<ValorAjuste>(j, [](const nlohmann::json& v) { return v.get<ValorAjuste>(); });
}

// Points and sizes are two-number arrays: [x, y] and [width, height].
std::pair<double, double> par(const nlohmann::json& j) {
  // The size is checked before indexing because operator[] on a const array has no bounds check.
  // [1, 2, 3] is refused rather than cut to two.
  if (!j.is_array() || j.size() != 2) throw ErrorJSON("Expected to decode a pair of numbers.");
  return {numeroJSON(j[0]), numeroJSON(j[1])};
}

nlohmann::json par(double a, double b) { return nlohmann::json::array({numeroFinitoParaJSON(a), numeroFinitoParaJSON(b)}); }

}  // namespace

void to_json(nlohmann::json& j, const DefinicionFiltro& d) {
  // nlohmann builds an object from a brace list only if every entry is a pair starting with a
  // string; one entry of another shape would turn the whole value into an array.
  j = nlohmann::json{{"id", d.id}, {"tipo", d.tipo}, {"nombre", d.nombre}, {"activo", d.activo}, {"ajustes", d.ajustes}};
}

void from_json(const nlohmann::json& j, DefinicionFiltro& d) {
  d.id = miembroJSON(j, "id").get<Uuid>();
  d.tipo = textoJSON(miembroJSON(j, "tipo"));
  d.nombre = textoJSON(miembroJSON(j, "nombre"));
  d.activo = boolJSON(miembroJSON(j, "activo"));
  d.ajustes = ajustes(miembroJSON(j, "ajustes"));
}

void to_json(nlohmann::json& j, const DefinicionFuente& d) {
  j = nlohmann::json{{"id", d.id},
                     {"tipo", d.tipo},
                     {"nombre", d.nombre},
                     {"ajustes", d.ajustes},
                     {"filtros", d.filtros},
                     {"volumenDB", numeroFinitoParaJSON(d.volumenDB)},
                     {"silenciado", d.silenciado},
                     {"balance", numeroFinitoParaJSON(d.balance)},
                     {"desfaseMs", numeroFinitoParaJSON(d.desfaseMs)},
                     {"monitoreo", d.monitoreo}};
}

void from_json(const nlohmann::json& j, DefinicionFuente& d) {
  // Default construction has already drawn a fresh id; the stored one must replace it, since
  // elements refer to their source by this value.
  d.id = miembroJSON(j, "id").get<Uuid>();
  d.tipo = textoJSON(miembroJSON(j, "tipo"));
  d.nombre = textoJSON(miembroJSON(j, "nombre"));
  d.ajustes = ajustes(miembroJSON(j, "ajustes"));
  d.filtros = lista<DefinicionFiltro>(miembroJSON(j, "filtros"));
  d.volumenDB = numeroJSON(miembroJSON(j, "volumenDB"));
  d.silenciado = boolJSON(miembroJSON(j, "silenciado"));
  d.balance = numeroJSON(miembroJSON(j, "balance"));
  d.desfaseMs = numeroJSON(miembroJSON(j, "desfaseMs"));
  // The range is not checked here; the 0 to 2 limit is applied when the value is used.
  d.monitoreo = enteroJSON(miembroJSON(j, "monitoreo"));
}

void to_json(nlohmann::json& j, const DefinicionElemento::Recorte& r) {
  j = nlohmann::json{{"izquierda", numeroFinitoParaJSON(r.izquierda)},
                     {"derecha", numeroFinitoParaJSON(r.derecha)},
                     {"arriba", numeroFinitoParaJSON(r.arriba)},
                     {"abajo", numeroFinitoParaJSON(r.abajo)}};
}

void from_json(const nlohmann::json& j, DefinicionElemento::Recorte& r) {
  r.izquierda = numeroJSON(miembroJSON(j, "izquierda"));
  r.derecha = numeroJSON(miembroJSON(j, "derecha"));
  r.arriba = numeroJSON(miembroJSON(j, "arriba"));
  r.abajo = numeroJSON(miembroJSON(j, "abajo"));
}

void to_json(nlohmann::json& j, const DefinicionElemento& d) {
  j = nlohmann::json{{"id", d.id},
                     {"fuente", d.fuente},
                     {"visible", d.visible},
                     {"bloqueado", d.bloqueado},
                     {"posicion", par(d.posicion.x, d.posicion.y)},
                     {"escala", par(d.escala.ancho, d.escala.alto)},
                     {"rotacion", numeroFinitoParaJSON(d.rotacion)},
                     {"recorte", d.recorte},
                     {"caja", d.caja},
                     {"tamanoCaja", par(d.tamanoCaja.ancho, d.tamanoCaja.alto)},
                     {"modoMezcla", d.modoMezcla},
                     {"alineacion", d.alineacion}};
}

void from_json(const nlohmann::json& j, DefinicionElemento& d) {
  d.id = miembroJSON(j, "id").get<Uuid>();
  // May name a source or a nested scene. An element sees neither list while it is decoded, so an
  // id that matches nothing is kept as read.
  d.fuente = miembroJSON(j, "fuente").get<Uuid>();
  d.visible = boolJSON(miembroJSON(j, "visible"));
  d.bloqueado = boolJSON(miembroJSON(j, "bloqueado"));
  const auto [x, y] = par(miembroJSON(j, "posicion"));
  d.posicion = {x, y};
  // Signs are kept: [-1, 1] gives ancho -1 and alto 1, a mirrored horizontal axis.
  const auto [ex, ey] = par(miembroJSON(j, "escala"));
  d.escala = {ex, ey};
  d.rotacion = numeroJSON(miembroJSON(j, "rotacion"));
  d.recorte = miembroJSON(j, "recorte").get<DefinicionElemento::Recorte>();
  d.caja = miembroJSON(j, "caja").get<TipoAjusteCaja>();
  const auto [cw, ch] = par(miembroJSON(j, "tamanoCaja"));
  d.tamanoCaja = {cw, ch};
  d.modoMezcla = miembroJSON(j, "modoMezcla").get<ModoMezclaElemento>();
  d.alineacion = miembroJSON(j, "alineacion").get<AlineacionElemento>();
}

void to_json(nlohmann::json& j, const DefinicionEscena& d) {
  // The elements array keeps the vector's order, which is the stacking order from back to front,
  // so it must not be sorted on the way out.
  j = nlohmann::json{{"id", d.id}, {"nombre", d.nombre}, {"lienzo", d.lienzo}, {"elementos", d.elementos}};
}

void from_json(const nlohmann::json& j, DefinicionEscena& d) {
  d.id = miembroJSON(j, "id").get<Uuid>();
  d.nombre = textoJSON(miembroJSON(j, "nombre"));
  d.lienzo = miembroJSON(j, "lienzo").get<Orientacion>();
  d.elementos = lista<DefinicionElemento>(miembroJSON(j, "elementos"));
}

void to_json(nlohmann::json& j, const Coleccion& c) {
  j = nlohmann::json{{"nombre", c.nombre},
                     {"fuentes", c.fuentes},
                     {"escenas", c.escenas},
                     {"escenaActual", c.escenaActual},
                     {"escenaVistaPrevia", c.escenaVistaPrevia},
                     {"transiciones", c.transiciones}};
}

void from_json(const nlohmann::json& j, Coleccion& c) {
  // Called only for its exception; the result is dropped. A root such as [] or 3 stops here,
  // before any member is looked up.
  objeto(j);
  auto uuid = [](const nlohmann::json& v) { return v.get<Uuid>(); };
  c.nombre = textoJSON(miembroJSON(j, "nombre"));
  c.fuentes = lista<DefinicionFuente>(miembroJSON(j, "fuentes"));
  c.escenas = lista<DefinicionEscena>(miembroJSON(j, "escenas"));
  c.escenaActual = diccionario<Uuid>(miembroJSON(j, "escenaActual"), uuid);
  c.escenaVistaPrevia = diccionario<Uuid>(miembroJSON(j, "escenaVistaPrevia"), uuid);
  // The values are only required to be text; what they say is not interpreted, so unfamiliar ones
  // survive a load and save.
  c.transiciones = diccionario<std::string>(miembroJSON(j, "transiciones"), [](const nlohmann::json& v) { return textoJSON(v); });
}

// Each scene draws its own id when constructed, so two calls never give equal collections. The
// names are stored as plain text in the language in force now and do not follow a later change.
Coleccion Coleccion::inicial() {
  DefinicionEscena horizontal;
  horizontal.nombre = T("Escena");
  DefinicionEscena vertical;
  vertical.nombre = T("Escena vertical");
  vertical.lienzo = Orientacion::vertical;
  Coleccion c;
  c.nombre = "Quelmara";
  // The ids are read here, before the scenes are moved from below. The preview map stays empty.
  c.escenaActual = {{std::string(textoDe(Orientacion::horizontal)), horizontal.id},
                    {std::string(textoDe(Orientacion::vertical)), vertical.id}};
  c.escenas = {std::move(horizontal), std::move(vertical)};
  return c;
}

std::filesystem::path Coleccion::archivo() { return Perfil::carpeta() / kArchivo; }

Coleccion Coleccion::cargar() {
  const auto ruta = archivo();
  const auto bytes = leerDocumento(ruta);
  // No mark is needed here: leerDocumento has already marked a file that exists but cannot be
  // read, and a missing one has nothing to keep.
  if (!bytes) return inicial();
  const auto arbol = analizarDocumento(*bytes);
  // Discarded covers both bytes that are no JSON and trees nested too deep, so neither reaches the
  // recursive decoding.
  if (!arbol.is_discarded()) {
    if (auto leida = decodificarJSON<Coleccion>(arbol)) return *leida;
  }
  // Reached when parsing or decoding failed. The mark makes the next guardar move the old file
  // aside before writing; without it, that save would replace the operator's work with the initial
  // collection.
  marcarDocumentoIlegible(ruta);
  return inicial();
}

bool Coleccion::guardar() const {
  std::string texto;
  try {
    // The whole text is built in memory before the file is touched, so an exception, such as
    // dump() meeting invalid UTF-8, costs nothing on disk. The parentheses matter: braces around
    // *this could wrap the collection in a one-element array.
    texto = textoDocumento(nlohmann::json(*this));
  } catch (const std::exception&) {
    return false;
  }
  return escribirDocumento(archivo(), texto);
}

// Searches linearly and returns a copy, so edits to the result do not reach the collection. If an
// id occurs twice, the first source in the list wins.
std::optional<DefinicionFuente> Coleccion::fuente(const Uuid& id) const {
  auto it = std::ranges::find(fuentes, id, &DefinicionFuente::id);
  return it == fuentes.end() ? std::nullopt : std::optional(*it);
}

std::optional<DefinicionEscena> Coleccion::escena(const Uuid& id) const {
  auto it = std::ranges::find(escenas, id, &DefinicionEscena::id);
  return it == escenas.end() ? std::nullopt : std::optional(*it);
}

// Copies the matching scenes in their stored order, which is the canvas's display order; empty
// when the canvas has none.
std::vector<DefinicionEscena> Coleccion::escenasDe(Orientacion lienzo) const {
  std::vector<DefinicionEscena> salida;
  for (const auto& e : escenas)
    if (e.lienzo == lienzo) salida.push_back(e);
  return salida;
}

}  // namespace travia
