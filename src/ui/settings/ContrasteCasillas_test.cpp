// Check boxes have to be seen before they are read: the edge of every box stands out from the row under it,
// checked or not, on a plain row or on one lit with the accent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/FilaFiltro.h"
#include "ui/settings/VentanaFiltros.h"
#include "ui/settings/VentanaPropiedades.h"

namespace travia {
namespace {

using V = ValorAjuste;
using pruebas::EntornoUI;

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminanciaWcag(QRgb c) {
  auto lineal = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lineal(qRed(c)) + 0.7152 * lineal(qGreen(c)) + 0.0722 * lineal(qBlue(c));
}

double razonContraste(QRgb a, QRgb b) {
  const double la = luminanciaWcag(a);
  const double lb = luminanciaWcag(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between the box's left edge, at its middle, and the row beside the box: the row's margin to
// its left, or the gap before its label to its right. The best of the edge's two outer columns counts, so
// an edge drawn a pixel further in is measured all the same.
double contrasteDeLaCasilla(QCheckBox* casilla, QWidget* ventana, bool fondoALaIzquierda) {
  QStyleOptionButton opcion;
  opcion.initFrom(casilla);
  const QRect caja = casilla->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opcion, casilla);
  const QImage imagen = ventana->grab().toImage();
  const QPoint origen = casilla->mapTo(ventana, caja.topLeft());
  const int y = origen.y() + caja.height() / 2;
  const QRgb fondo = imagen.pixel(fondoALaIzquierda ? origen.x() - 3 : origen.x() + caja.width() + 3, y);
  double mejor = 0;
  for (int dx = 0; dx < 2; ++dx) mejor = std::max(mejor, razonContraste(imagen.pixel(origen.x() + dx, y), fondo));
  return mejor;
}

// At least 3:1, the guidelines' floor for the parts of a control, for the filters list's enable boxes on
// plain and selected rows, on and off, and for the property sheet's boxes on and off (catches an off box
// drawn dark grey on dark grey, read as a bare tick or as nothing).
TEST(Casillas, CadaCasillaSeDistingueDeSuFila) {
  const DefinicionFiltro a{.tipo = "color_filter_v2", .nombre = "A"};
  const DefinicionFiltro b{.tipo = "crop_filter", .nombre = "B", .activo = false};
  const DefinicionFiltro c{.tipo = "color_filter_v2", .nombre = "C"};
  Coleccion coleccion = Coleccion::inicial();
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .filtros = {a, b, c}};
  DefinicionFuente texto{.tipo = "texto", .nombre = "Texto", .ajustes = {{"negrita", V::booleano(true)}}};
  coleccion.escenas[0].elementos = {{.fuente = color.id}, {.fuente = texto.id}};
  coleccion.fuentes = {color, texto};
  EntornoUI e({}, coleccion);

  VentanaFiltros filtros(e.contexto(), color.id, &e.ventana());
  filtros.resize(900, 600);
  filtros.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&filtros));
  struct Caso {
    const char* que;
    std::function<void()> preparar;
    QCheckBox* casilla;
    bool marcada;
  };
  auto casilla = [&](const DefinicionFiltro& f) { return filtros.fila(f.id)->casilla(); };
  for (const Caso& k : {Caso{"A elegida y activa", [&] { filtros.elegir(a.id); }, casilla(a), true},
                        Caso{"B sin elegir e inactiva", [&] { filtros.elegir(a.id); }, casilla(b), false},
                        Caso{"C sin elegir y activa", [&] { filtros.elegir(a.id); }, casilla(c), true},
                        Caso{"B elegida e inactiva", [&] { filtros.elegir(b.id); }, casilla(b), false}}) {
    SCOPED_TRACE(k.que);
    k.preparar();
    EntornoUI::procesar();
    ASSERT_EQ(k.casilla->isChecked(), k.marcada);
    EXPECT_GE(contrasteDeLaCasilla(k.casilla, &filtros, true), 3.0);
  }
  EntornoUI::capturar(&filtros, "casillas-filtros");

  VentanaPropiedades propiedades(e.contexto(), texto.id, &e.ventana());
  propiedades.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&propiedades));
  EntornoUI::procesar();
  for (const auto& [etiqueta, marcada] : {std::pair{"Negrita", true}, std::pair{"Cursiva", false}}) {
    SCOPED_TRACE(etiqueta);
    QCheckBox* caja = nullptr;
    for (auto* candidata : propiedades.findChildren<QCheckBox*>()) {
      if (candidata->text() == etiqueta) caja = candidata;
    }
    ASSERT_NE(caja, nullptr);
    ASSERT_EQ(caja->isChecked(), marcada);
    EXPECT_GE(contrasteDeLaCasilla(caja, &propiedades, false), 3.0);
  }
  EntornoUI::capturar(&propiedades, "casillas-propiedades");
}

}  // namespace
}  // namespace travia
