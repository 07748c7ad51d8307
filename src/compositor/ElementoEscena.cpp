/*
 * Turns one source placed in a scene into a layer on the canvas and answers where that layer lies.
 * Drawing runs as a chain: dibujar decides whether the item still shows, capaTransformada fits,
 * samples and places the picture, and imagenProcesada supplies it filtered and cropped. The
 * outline and the hit test share escalaYCaja and transformacionCajaALienzo with the drawing, so a
 * change to either moves both. Visibility changes reach the drawing through cambioVisible, which
 * establecerVisible writes and dibujar clears once the transition is over.
 */
#include "compositor/ElementoEscena.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <nlohmann/json.hpp>

#include "compositor/EscenaRender.h"
#include "compositor/FuncionesComposicion.h"
#include "compositor/RegistroFiltrosFuente.h"
#include "foundation/LecturaJSON.h"
#include "foundation/Uuid.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;
using plataforma::Transformacion;

namespace {

// Summed as doubles: two sides read from a document may each hold up to an int's limit, and their int sum
// would overflow into a small crop, leaving an item cropped away with its whole source's size.
double anchoRecortado(const RecorteElemento& r) { return static_cast<double>(r.izquierda) + r.derecha; }
double altoRecortado(const RecorteElemento& r) { return static_cast<double>(r.arriba) + r.abajo; }

}  // namespace

void to_json(nlohmann::json& j, const RecorteElemento& r) {
  j = {{"izquierda", r.izquierda}, {"derecha", r.derecha}, {"arriba", r.arriba}, {"abajo", r.abajo}};
}

// Each side is range-checked as 64 bits before narrowing, and r is assigned last, so a bad side
// throws with r unchanged. Negative sides are accepted.
void from_json(const nlohmann::json& j, RecorteElemento& r) {
  auto lado = [&](std::string_view clave) {
    const std::int64_t v = enteroJSON(miembroJSON(j, clave));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      throw ErrorJSON("recorte fuera de rango: " + std::string(clave));
    }
    return static_cast<int>(v);
  };
  RecorteElemento leido;
  leido.izquierda = lado("izquierda");
  leido.derecha = lado("derecha");
  leido.arriba = lado("arriba");
  leido.abajo = lado("abajo");
  r = leido;
}

ElementoEscena::ElementoEscena(std::shared_ptr<FuenteMedios> f, std::string n)
    : id(nuevoUuidTexto()), nombre(std::move(n)), fuente(std::move(f)) {}

// Switches visible at once; cambioVisible then keeps a hidden item drawn while its transition
// runs. Repeating the current value returns early, so a running transition is not restarted.
void ElementoEscena::establecerVisible(bool valor, double tiempo) {
  if (valor == visible) return;
  visible = valor;
  const auto& transicion = valor ? transicionMostrar : transicionOcultar;
  if (transicion) {
    cambioVisible = CambioVisible{tiempo, valor};
    transicion->comenzar(tiempo);
  } else {
    cambioVisible.reset();
  }
}

bool ElementoEscena::seDibuja(double tiempo) const {
  if (visible) return true;
  return cambioVisible && !cambioVisible->mostrar && duracionOcultar > tiempo - cambioVisible->inicio;
}

Tamano ElementoEscena::tamanoRecortado(std::optional<Tamano> tamano) const {
  const Tamano t = tamano ? *tamano : (fuente ? fuente->tamanoNativo() : Tamano{});
  return {std::max(0.0, t.ancho - anchoRecortado(recorte)), std::max(0.0, t.alto - altoRecortado(recorte))};
}

// With a fit, escala contributes only its signs: -3 on a stretch from 100 to 200 gives -2. Without
// factors, the item's own scale applies and the box is the scaled content itself.
EscalaYCaja ElementoEscena::escalaYCaja(Tamano contenido) const {
  const double w = contenido.ancho, h = contenido.alto;
  const auto k = factoresCaja(tipoCaja, w, h, tamanoCaja.ancho, tamanoCaja.alto);
  if (!k) return {escala, {w * std::abs(escala.ancho), h * std::abs(escala.alto)}, {}};
  // The gap is negative when the content overflows: 100x50 covering 100x100 grows to 200 wide,
  // leaves -100, and when centred starts at -50.
  const double gx = tamanoCaja.ancho - w * k->x;
  const double gy = tamanoCaja.alto - h * k->y;
  return {{escala.ancho < 0 ? -k->x : k->x, escala.alto < 0 ? -k->y : k->y},
          tamanoCaja,
          {fx(alineacionCaja) * gx, (1 - fy(alineacionCaja)) * gy}};
}

// The anchor moves to the origin first so that the rotation turns around it, and only then to its
// position. The box and canvas have y up here, hence 1 - fy and altoLienzo - posicion.y, and the
// clockwise angle is negated.
Transformacion ElementoEscena::transformacionCajaALienzo(Tamano caja, double altoLienzo) const {
  return Transformacion::traslacion(-caja.ancho * fx(alineacion), -caja.alto * (1 - fy(alineacion)))
      .seguidaDe(Transformacion::rotacion(-rotacion * std::numbers::pi / 180))
      .seguidaDe(Transformacion::traslacion(posicion.x, altoLienzo - posicion.y));
}

std::array<Punto, 4> ElementoEscena::esquinasEnLienzo(double altoLienzo) const {
  const Tamano caja = escalaYCaja(tamanoRecortado()).caja;
  const Transformacion t = transformacionCajaALienzo(caja, altoLienzo);
  std::array<Punto, 4> r;
  const std::array<Punto, 4> esquinas{
      Punto{0, caja.alto}, Punto{caja.ancho, caja.alto}, Punto{caja.ancho, 0}, Punto{0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    t.aplicar(esquinas[i].x, esquinas[i].y, x, y);
    r[i] = {x, altoLienzo - y};
  }
  return r;
}

// Takes the point back into the upright space of the box, where rotation drops out and a range
// check is enough. Margins that the fitted content leaves free count as inside.
bool ElementoEscena::contiene(Punto p, double altoLienzo) const {
  const Tamano caja = escalaYCaja(tamanoRecortado()).caja;
  const Transformacion t = transformacionCajaALienzo(caja, altoLienzo);
  if (!t.esValida()) return false;
  double x = 0, y = 0;
  t.inversa().aplicar(p.x, altoLienzo - p.y, x, y);
  // Rounding of the inverse must not push points on the edges outside.
  constexpr double e = 1e-9;
  return x >= -e && x <= caja.ancho + e && y >= -e && y <= caja.alto + e;
}

// The box becomes the canvas itself, and the centred box alignment splits the leftover space.
// escala and recorte stay, so a mirror or crop survives the fit.
void ElementoEscena::ajustarALienzo(Tamano tamano, TipoAjusteCaja tipo) {
  tipoCaja = tipo;
  tamanoCaja = tamano;
  alineacionCaja = AlineacionElemento::centro;
  alineacion = AlineacionElemento::arribaIzquierda;
  posicion = {};
  rotacion = 0;
}

void ElementoEscena::restablecerTransformacion() {
  posicion = {};
  escala = {1, 1};
  rotacion = 0;
  alineacion = AlineacionElemento::arribaIzquierda;
  recorte = RecorteElemento::ninguno;
  tipoCaja = TipoAjusteCaja::ninguno;
}

std::optional<Imagen> ElementoEscena::imagenProcesada(ContextoRenderComposicion& c) {
  if (!fuente) return std::nullopt;
  std::optional<Imagen> imagen;
  // A nested scene composes with the caller's context, so its depth and scene counters keep adding
  // up and the time is shared; imagenActual would begin with a fresh context.
  if (auto escena = std::dynamic_pointer_cast<EscenaRender>(fuente)) {
    imagen = escena->componer(c);
  } else {
    imagen = fuente->imagenActual();
  }
  if (!imagen || imagen->esVacia()) return std::nullopt;
  Imagen im = *imagen;
  if (im.extension().esInfinito()) {
    const Tamano n = fuente->tamanoNativo();
    im = im.recortada(Rect(0, 0, n.ancho, n.alto));
    if (im.esVacia()) return std::nullopt;
  }
  im = normalizarOrigenComposicion(im);
  // Each filter receives the previous result brought back to the origin. An empty or unbounded
  // result stops the chain, and the item then draws nothing.
  auto aplicarLista = [&](const std::vector<std::shared_ptr<FiltroVideoComposicion>>& lista) {
    for (const auto& f : lista) {
      if (!f || !f->activo) continue;
      im = normalizarOrigenComposicion(f->aplicar(im, c));
      if (im.esVacia() || im.extension().esInfinito()) return false;
    }
    return true;
  };
  if (!aplicarLista(RegistroFiltrosFuente::compartido().filtros(fuente)) || !aplicarLista(filtros)) {
    return std::nullopt;
  }
  if (recorte == RecorteElemento::ninguno) return im;
  // Measured on the filtered picture, not the native size: a source 30 wide, widened to 50 by a
  // filter and cropped by 5 and 20, leaves 25.
  const double w = im.extension().ancho() - anchoRecortado(recorte);
  const double h = im.extension().alto() - altoRecortado(recorte);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  im = im.recortada(Rect(recorte.izquierda, recorte.abajo, w, h));
  if (im.esVacia()) return std::nullopt;
  return normalizarOrigenComposicion(im);
}

std::optional<Imagen> ElementoEscena::capaTransformada(ContextoRenderComposicion& c) {
  const auto procesada = imagenProcesada(c);
  if (!procesada) return std::nullopt;
  const Imagen& im = *procesada;
  const double w = im.extension().ancho(), h = im.extension().alto();
  const EscalaYCaja ajuste = escalaYCaja({w, h});
  const double sx = ajuste.escala.ancho, sy = ajuste.escala.alto;
  const double dx = ajuste.desplazamiento.x, dy = ajuste.desplazamiento.y;
  // A negative scale flips the picture across the origin and the first shift brings it back: at
  // -2, a width of 100 lands on -200..0, and adding 200 gives 0..200.
  const Transformacion m = Transformacion::escala(sx, sy)
                               .seguidaDe(Transformacion::traslacion(sx < 0 ? -sx * w : 0, sy < 0 ? -sy * h : 0))
                               .seguidaDe(Transformacion::traslacion(dx, dy));
  Imagen capa;
  switch (filtradoEscala) {
    case FiltradoEscalaElemento::punto: capa = im.conMuestreo(plataforma::Muestreo::cercano).transformada(m); break;
    case FiltradoEscalaElemento::area: capa = im.transformada(m, true); break;
    case FiltradoEscalaElemento::lanczos:
      // The resampler takes one positive factor, so it serves uniform scales only and the mirror
      // is applied afterwards. Unequal factors, or a scale of 1, fall through to bilinear.
      if (std::abs(sx) != 1 && std::abs(sx) == std::abs(sy)) {
        Imagen escalada = im.escaladaLanczos(std::abs(sx));
        if (escalada.esVacia()) escalada = im;
        escalada = normalizarOrigenComposicion(escalada);
        const double ew = escalada.extension().ancho(), eh = escalada.extension().alto();
        capa = escalada.transformada(Transformacion::escala(sx < 0 ? -1 : 1, sy < 0 ? -1 : 1)
                                         .seguidaDe(Transformacion::traslacion(sx < 0 ? ew : 0, sy < 0 ? eh : 0))
                                         .seguidaDe(Transformacion::traslacion(dx, dy)));
        break;
      }
      [[fallthrough]];
    case FiltradoEscalaElemento::bilineal: capa = im.transformada(m); break;
  }
  const Tamano caja = ajuste.caja;
  // The cut comes before the rotation, while the box is still an upright rectangle.
  if (tipoCaja != TipoAjusteCaja::ninguno && recortarALaCaja) {
    capa = capa.recortada(Rect(0, 0, caja.ancho, caja.alto));
  }
  return capa.transformada(transformacionCajaALienzo(caja, c.tamanoLienzo.alto));
}

Imagen ElementoEscena::dibujar(const Imagen& fondo, ContextoRenderComposicion& c) {
  const double t = c.tiempo;
  if (!seDibuja(t)) {
    // A finished hide is over for good: forget it, as the lifecycle says.
    cambioVisible.reset();
    return fondo;
  }
  auto capa = capaTransformada(c);
  if (!capa) return fondo;
  if (cambioVisible) {
    const bool mostrar = cambioVisible->mostrar;
    const double d = mostrar ? duracionMostrar : duracionOcultar;
    // A frame time before the change makes p negative, which is clamped to 0 below; a duration of
    // zero or less counts as finished.
    const double p = d > 0 ? (t - cambioVisible->inicio) / d : 1;
    if (d > 0 && p < 1) {
      if (const auto& transicion = mostrar ? transicionMostrar : transicionOcultar) {
        // Both ends of the blend cover the whole canvas, so the transition works across the canvas
        // and not just the item's own area.
        const Imagen vacio = imagenColorComposicion({0, 0, 0, 0}, Rect(0, 0, c.tamanoLienzo.ancho, c.tamanoLienzo.alto));
        const Imagen lleno = capa->sobre(vacio);
        capa = mostrar ? transicion->mezclar(vacio, lleno, std::max(p, 0.0), c)
                       : transicion->mezclar(lleno, vacio, std::max(p, 0.0), c);
      }
      return mezclarComposicion(*capa, fondo, modoMezcla);
    }
    cambioVisible.reset();
    if (!mostrar) return fondo;
  }
  return mezclarComposicion(*capa, fondo, modoMezcla);
}

}  // namespace travia
