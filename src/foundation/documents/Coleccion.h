#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/EnumeracionesElemento.h"
#include "foundation/Orientacion.h"
#include "foundation/Punto.h"
#include "foundation/Tamano.h"
#include "foundation/ValorAjuste.h"
#include "foundation/Uuid.h"

namespace travia {

// One filter instance of a source; video and audio filters share the source's one list.
struct DefinicionFiltro {
  Uuid id = Uuid::nuevo();
  std::string tipo{};
  std::string nombre{};
  bool activo = true;
  DiccionarioAjustes ajustes{};

  friend bool operator==(const DefinicionFiltro&, const DefinicionFiltro&) = default;
};

// One source of the collection, shared by the scenes of both canvases, with its mixer channel's values.
struct DefinicionFuente {
  Uuid id = Uuid::nuevo();
  std::string tipo{};
  std::string nombre{};
  DiccionarioAjustes ajustes{};
  std::vector<DefinicionFiltro> filtros{};
  double volumenDB = 0;
  bool silenciado = false;
  double balance = 0;  // -1 left … 1 right
  double desfaseMs = 0;
  std::int64_t monitoreo = 0;  // 0 off, 1 monitor only, 2 monitor and output; clamped when applied

  friend bool operator==(const DefinicionFuente&, const DefinicionFuente&) = default;
};

// One item placing a source (or a nested scene) in a scene.
struct DefinicionElemento {
  // Pixels cut from each edge of the source image.
  struct Recorte {
    double izquierda = 0;
    double derecha = 0;
    double arriba = 0;
    double abajo = 0;

    friend bool operator==(const Recorte&, const Recorte&) = default;
  };

  Uuid id = Uuid::nuevo();
  Uuid fuente{};
  bool visible = true;
  bool bloqueado = false;
  Punto posicion{};                 // where the anchor lands, canvas pixels from the top left
  Tamano escala{1, 1};            // a negative factor mirrors that axis
  double rotacion = 0;            // degrees, clockwise on screen, about the anchor
  Recorte recorte{};
  TipoAjusteCaja caja = TipoAjusteCaja::ninguno;
  Tamano tamanoCaja{};
  ModoMezclaElemento modoMezcla = ModoMezclaElemento::normal;
  AlineacionElemento alineacion = AlineacionElemento::arribaIzquierda;

  friend bool operator==(const DefinicionElemento&, const DefinicionElemento&) = default;
};

struct DefinicionEscena {
  Uuid id = Uuid::nuevo();
  std::string nombre{};
  Orientacion lienzo = Orientacion::horizontal;
  std::vector<DefinicionElemento> elementos{};  // back to front

  friend bool operator==(const DefinicionEscena&, const DefinicionEscena&) = default;
};

// The scene collection: the operator's saved show, "escenas.json" in the data folder. Plain data: nothing
// is validated or repaired (dangling ids and the like are returned as read).
// Thread: plain value; cargar/guardar block the caller on file I/O (main thread).
struct Coleccion {
  std::string nombre = "Sin título";
  std::vector<DefinicionFuente> fuentes{};
  std::vector<DefinicionEscena> escenas{};  // both canvases, each in its display order
  std::map<std::string, Uuid> escenaActual{};       // keyed by the canvas's raw value
  std::map<std::string, Uuid> escenaVistaPrevia{};  // keyed by the canvas's raw value
  std::map<std::string, std::string> transiciones{};  // carried through unchanged

  // A first start: "Quelmara", one empty scene per canvas, each on air on its canvas.
  static Coleccion inicial();

  static std::filesystem::path archivo();

  // The collection in the file, or inicial() when it is missing or no complete, well-typed collection.
  // Never fails and never writes.
  static Coleccion cargar();

  // Writes the file atomically (pretty-printed, members sorted); false when nothing was written, in which
  // case the old file is untouched.
  bool guardar() const;

  std::optional<DefinicionFuente> fuente(const Uuid& id) const;
  std::optional<DefinicionEscena> escena(const Uuid& id) const;
  std::vector<DefinicionEscena> escenasDe(Orientacion lienzo) const;

  friend bool operator==(const Coleccion&, const Coleccion&) = default;
};

void to_json(nlohmann::json& j, const DefinicionFiltro& d);
void from_json(const nlohmann::json& j, DefinicionFiltro& d);
void to_json(nlohmann::json& j, const DefinicionFuente& d);
void from_json(const nlohmann::json& j, DefinicionFuente& d);
void to_json(nlohmann::json& j, const DefinicionElemento::Recorte& r);
void from_json(const nlohmann::json& j, DefinicionElemento::Recorte& r);
void to_json(nlohmann::json& j, const DefinicionElemento& d);
void from_json(const nlohmann::json& j, DefinicionElemento& d);
void to_json(nlohmann::json& j, const DefinicionEscena& d);
void from_json(const nlohmann::json& j, DefinicionEscena& d);
void to_json(nlohmann::json& j, const Coleccion& c);
void from_json(const nlohmann::json& j, Coleccion& c);

}  // namespace travia
