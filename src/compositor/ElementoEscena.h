#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compositor/ContextoRenderComposicion.h"
#include "compositor/MotorGraficoComposicion.h"
#include "compositor/filters/FiltroVideoComposicion.h"
#include "compositor/transitions/TransicionRender.h"
#include "foundation/EnumeracionesElemento.h"
#include "foundation/FuenteMedios.h"
#include "foundation/Punto.h"
#include "foundation/Tamano.h"
#include "platform/image/Geometria.h"
#include "platform/image/Imagen.h"

namespace travia {

// Pixels removed from each side of an item's filtered picture.
struct RecorteElemento {
  int izquierda = 0;
  int derecha = 0;
  int arriba = 0;
  int abajo = 0;
  static const RecorteElemento ninguno;
  friend bool operator==(const RecorteElemento&, const RecorteElemento&) = default;
};
inline constexpr RecorteElemento RecorteElemento::ninguno{};

// {"abajo":…,"arriba":…,"derecha":…,"izquierda":…}; reading requires all four
// as whole numbers that fit an int and throws ErrorJSON otherwise.
void to_json(nlohmann::json& j, const RecorteElemento& r);
void from_json(const nlohmann::json& j, RecorteElemento& r);

// Sampling when an item is scaled.
enum class FiltradoEscalaElemento { bilineal, punto, area, lanczos };

template <>
struct TablaEnumeracion<FiltradoEscalaElemento> {
  static constexpr std::string_view nombre = "FiltradoEscalaElemento";
  static constexpr std::array casos{
      std::pair{FiltradoEscalaElemento::bilineal, std::string_view{"Bilineal"}},
      std::pair{FiltradoEscalaElemento::punto, std::string_view{"Punto"}},
      std::pair{FiltradoEscalaElemento::area, std::string_view{"Área (alta calidad)"}},
      std::pair{FiltradoEscalaElemento::lanczos, std::string_view{"Lanczos"}},
  };
};

// A show or hide in progress.
struct CambioVisible {
  double inicio = 0;
  bool mostrar = true;
  friend bool operator==(const CambioVisible&, const CambioVisible&) = default;
};

// The box fit of a content size.
struct EscalaYCaja {
  Tamano escala;
  Tamano caja;
  Punto desplazamiento;  // the content's bottom-left corner inside the box, y up
};

// One source placed in a scene: crop, filters, box fit, sampling, anchor,
// rotation, position, show/hide transitions and blend mode. Positions are
// top-left-origin scene pixels; pictures are bottom-left-origin.
// Thread: properties change on the main thread inside Compositor::modificar;
// drawing runs on render threads under cerrojoComposicion (cambioVisible is
// the one field it writes); the geometry queries also run on the main thread
// without the lock, as nobody else writes what they read.
class ElementoEscena {
 public:
  ElementoEscena(std::shared_ptr<FuenteMedios> fuente, std::string nombre);

  const std::string id;
  std::string nombre;
  std::shared_ptr<FuenteMedios> fuente;
  Punto posicion;
  Tamano escala{1, 1};
  double rotacion = 0;  // degrees, clockwise on screen
  AlineacionElemento alineacion = AlineacionElemento::arribaIzquierda;
  RecorteElemento recorte;
  TipoAjusteCaja tipoCaja = TipoAjusteCaja::ninguno;
  Tamano tamanoCaja;
  AlineacionElemento alineacionCaja = AlineacionElemento::centro;
  bool recortarALaCaja = false;
  // Change it through establecerVisible so the show/hide transitions run.
  bool visible = true;
  bool bloqueado = false;
  std::vector<std::shared_ptr<FiltroVideoComposicion>> filtros;
  ModoMezclaElemento modoMezcla = ModoMezclaElemento::normal;
  FiltradoEscalaElemento filtradoEscala = FiltradoEscalaElemento::bilineal;
  std::shared_ptr<TransicionRender> transicionMostrar;
  double duracionMostrar = 0.3;
  std::shared_ptr<TransicionRender> transicionOcultar;
  double duracionOcultar = 0.3;
  std::optional<CambioVisible> cambioVisible;

  void establecerVisible(bool valor, double tiempo);
  bool seDibuja(double tiempo) const;

  // The size (the source's native size when none) less the crop, each side ≥ 0.
  Tamano tamanoRecortado(std::optional<Tamano> tamano = std::nullopt) const;
  EscalaYCaja escalaYCaja(Tamano contenido) const;
  plataforma::Transformacion transformacionCajaALienzo(Tamano caja, double altoLienzo) const;
  // Top-left, top-right, bottom-right, bottom-left as seen on screen,
  // top-left-origin.
  std::array<Punto, 4> esquinasEnLienzo(double altoLienzo) const;
  // A top-left-origin point; the box edges count as inside.
  bool contiene(Punto punto, double altoLienzo) const;
  void ajustarALienzo(Tamano tamano, TipoAjusteCaja tipo);
  void restablecerTransformacion();

  // The drawing pipeline, called while a scene composes.
  std::optional<plataforma::Imagen> imagenProcesada(ContextoRenderComposicion& contexto);
  std::optional<plataforma::Imagen> capaTransformada(ContextoRenderComposicion& contexto);
  plataforma::Imagen dibujar(const plataforma::Imagen& fondo, ContextoRenderComposicion& contexto);
};

}  // namespace travia
