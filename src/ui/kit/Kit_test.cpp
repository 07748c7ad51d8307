#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/ui/EntornoUI.h"
#include "ui/kit/ColoresIndexados.h"
#include "ui/kit/Deslizadores.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Perilla.h"
#include "ui/kit/Popover.h"
#include "ui/kit/RotuloEncogible.h"
#include "ui/kit/RotuloLineas.h"

namespace travia {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Kit, Relojes) {
  struct Caso {
    double x;
    const char* corto;
    const char* fino;
  };
  for (const Caso& c : {Caso{125.9, "2:05", "2:05.9"}, Caso{125.96, "2:05", "2:05.9"}, Caso{59.99, "0:59", "0:59.9"},
                        Caso{-3, "0:00", "0:00.0"}, Caso{3600, "60:00", "60:00.0"}, Caso{nan, "0:00", "0:00.0"},
                        Caso{std::numeric_limits<double>::infinity(), "0:00", "0:00.0"}}) {
    EXPECT_EQ(reloj(c.x), c.corto) << c.x;
    EXPECT_EQ(relojFino(c.x), c.fino) << c.x;
  }
}

TEST(Kit, ColoresPorIndiceDanLaVuelta) {
  pruebas::aplicacionQt();
  EXPECT_EQ(Paleta::deck(5), Paleta::deckB());
  EXPECT_EQ(Paleta::deck(0), Paleta::deckA());
  EXPECT_EQ(Paleta::deck(-1), Paleta::deckD());
  EXPECT_EQ(Paleta::cue(-1), Paleta::amarillo());
  EXPECT_EQ(Paleta::cue(9), QColor::fromRgbF(0.25F, 0.5F, 1.0F));
  EXPECT_EQ(Paleta::cue(7), Paleta::rojo());
  for (int i = -4; i < 8; ++i) {
    const auto [r, g, b] = rgbDeck(i);
    const QColor c = Paleta::deck(i);
    EXPECT_NEAR(r, c.redF(), 1e-3) << i;
    EXPECT_NEAR(g, c.greenF(), 1e-3) << i;
    EXPECT_NEAR(b, c.blueF(), 1e-3) << i;
  }
}

TEST(Kit, FormulasDeLosControles) {
  // Fader 0…1 at 0.5, 113 high: thumb raised 50; a press 6.5 from the top gives 1, at the bottom 0.
  const Fader::Estilo f{};
  EXPECT_DOUBLE_EQ(Fader::elevacion(0.5, f, 113), 50.0);
  EXPECT_DOUBLE_EQ(Fader::valorEn(6.5, 113, f), 1.0);
  EXPECT_DOUBLE_EQ(Fader::valorEn(106.5, 113, f), 0.0);
  const Fader::Estilo invertido{.minimo = -10, .maximo = 10, .invertido = true};
  EXPECT_DOUBLE_EQ(Fader::valorEn(6.5, 113, invertido), -10.0);
  EXPECT_DOUBLE_EQ(Fader::elevacion(-10, invertido, 113), 100.0);
  // An empty range rests at the bottom instead of dividing by zero.
  EXPECT_DOUBLE_EQ(Fader::elevacion(3, Fader::Estilo{.minimo = 3, .maximo = 3}, 113), 0.0);

  // Knob: unipolar at 0 points 135° left and lights nothing; bipolar at 0 points up and lights nothing.
  EXPECT_DOUBLE_EQ(Perilla::anguloPuntero(0, false), -135.0);
  const auto [a0, b0] = Perilla::arco(0, false);
  EXPECT_DOUBLE_EQ(a0, b0);
  EXPECT_DOUBLE_EQ(Perilla::anguloPuntero(0, true), 0.0);
  const auto [a1, b1] = Perilla::arco(0, true);
  EXPECT_DOUBLE_EQ(a1, b1);
  const auto [a2, b2] = Perilla::arco(-1, true);
  EXPECT_DOUBLE_EQ(a2, 0.125);
  EXPECT_DOUBLE_EQ(b2, 0.5);
  // 140 px up covers the whole range; the ends hold.
  EXPECT_DOUBLE_EQ(Perilla::valorArrastre(0, -140, false), 1.0);
  EXPECT_DOUBLE_EQ(Perilla::valorArrastre(-1, -70, true), 0.0);
  EXPECT_DOUBLE_EQ(Perilla::valorArrastre(0.2, 500, true), -1.0);

  // Crossfader 220 wide: the thumb's centre under the pointer, clamped at the ends.
  EXPECT_DOUBLE_EQ(CrossfaderVista::valorEn(110, 220), 0.0);
  EXPECT_DOUBLE_EQ(CrossfaderVista::valorEn(0, 220), -1.0);
  EXPECT_DOUBLE_EQ(CrossfaderVista::desplazamiento(1, 220), 200.0);

  // Level bar: −48 dB and below empty, 0 dB full, −24 dB half.
  EXPECT_DOUBLE_EQ(Vumetro::fraccion(0.0F), 0.0);
  EXPECT_DOUBLE_EQ(Vumetro::fraccion(1.0F), 1.0);
  EXPECT_NEAR(Vumetro::fraccion(std::pow(10.0F, -24.0F / 20.0F)), 0.5, 1e-6);
  EXPECT_DOUBLE_EQ(Vumetro::fraccion(std::nanf("")), 0.0);
}

// Press and release each report once, and the button is lit while held.
TEST(Kit, BotonMantenerAvisaPulsarYSoltar) {
  pruebas::aplicacionQt();
  std::vector<bool> avisos;
  BotonMantener b("CUE", {}, [&](bool v) { avisos.push_back(v); });
  b.resize(60, 26);
  QTest::mousePress(&b, Qt::LeftButton);
  EXPECT_TRUE(b.pulsado());
  QTest::mouseMove(&b, QPoint(10, 10));
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_FALSE(b.pulsado());
  EXPECT_EQ(avisos, (std::vector<bool>{true, false}));
}

// Short of room the label first draws smaller, down to 0.7 of its size, and only then cuts the text.
TEST(Kit, RotuloEncogibleAchicaAntesDeCortar) {
  pruebas::aplicacionQt();
  RotuloEncogible r;
  r.setFont(Paleta::letra(20));
  r.setText(QStringLiteral("Lienzo vertical · 720×1280 · 30 fps"));
  auto anchoCon = [&](int px) {
    QFont f = r.font();
    f.setPixelSize(px);
    return QFontMetrics(f).horizontalAdvance(r.text());
  };
  struct Caso {
    const char* nombre;
    int ancho;
    int letra;
    bool entero;
  };
  for (const Caso& c : {Caso{"holgado", anchoCon(20) + 10, 20, true}, Caso{"justo", anchoCon(20), 20, true},
                        Caso{"algo corto", anchoCon(17), 17, true}, Caso{"al mínimo", anchoCon(14), 14, true},
                        Caso{"corto", anchoCon(14) - 20, 14, false}}) {
    SCOPED_TRACE(c.nombre);
    r.resize(c.ancho, 30);
    EXPECT_EQ(r.letraMostrada().pixelSize(), c.letra);
    if (c.entero) {
      EXPECT_EQ(r.textoMostrado(), r.text());
    } else {
      EXPECT_TRUE(r.textoMostrado().endsWith(QChar(0x2026))) << r.textoMostrado().toStdString();
      EXPECT_LE(QFontMetrics(r.letraMostrada()).horizontalAdvance(r.textoMostrado()), c.ancho);
    }
  }
}

// A popover opens under its button, centred, and never leaves the screen: above the button when the room
// below is short, moved sideways at an edge, on a second screen by that screen's bounds (catches a popover
// whose lower part falls off the screen).
TEST(Kit, PopoverQuedaDentroDeLaPantalla) {
  const QSize t(320, 213);
  const QRect pantalla(0, 0, 800, 600);
  struct Caso {
    const char* nombre;
    QRect boton;
    QSize tamano;
    QRect pantalla;
    QPoint esquina;
  };
  for (const Caso& c : {
           Caso{"con sitio debajo", {400, 100, 20, 20}, t, pantalla, {250, 120}},
           Caso{"justo cabe debajo", {400, 367, 20, 20}, t, pantalla, {250, 387}},
           Caso{"cerca del borde inferior", {400, 560, 20, 20}, t, pantalla, {250, 347}},
           Caso{"en el borde derecho", {780, 100, 20, 20}, t, pantalla, {480, 120}},
           Caso{"en el borde izquierdo", {0, 560, 20, 20}, t, pantalla, {0, 347}},
           Caso{"segunda pantalla", {1930, 1000, 20, 20}, t, {1920, 0, 1280, 1024}, {1920, 787}},
           Caso{"sin sitio a ningún lado", {400, 100, 20, 20}, {320, 250}, {0, 0, 800, 300}, {250, 50}},
           Caso{"más ancho que la pantalla", {400, 100, 20, 20}, {900, 213}, pantalla, {0, 120}},
       }) {
    SCOPED_TRACE(c.nombre);
    const QPoint p = Popover::posicion(c.boton, c.tamano, c.pantalla);
    EXPECT_EQ(p, c.esquina);
    if (c.tamano.width() <= c.pantalla.width() && c.tamano.height() <= c.pantalla.height()) {
      EXPECT_TRUE(c.pantalla.contains(QRect(p, c.tamano)));
    }
  }
}

// Catches parts of a warning run together on one line, and a part's cause cut off while the words before it
// stay whole: each part starts a line of its own, keeps its start and its cause in view as far as they fit,
// parts beyond the last line share it one after the other (a long one not pushing the next out of view),
// and a cut text reads whole in the tooltip.
TEST(Kit, RotuloLineasDaACadaParteSuLineaYSuCausa) {
  pruebas::aplicacionQt();
  struct Caso {
    const char* nombre;
    int lineas;
    QString texto;
    std::vector<QString> vistas;  // what each line shows, in order: the part's start, and its cause
    bool cortado;
  };
  const QString tls = QStringLiteral("No se pudo establecer la conexión segura (TLS): ");
  const Caso casos[] = {
      {"cabe entero", 3, QStringLiteral("Aviso corto"), {"Aviso corto"}, false},
      {"dos partes, dos líneas",
       3,
       QStringLiteral("Uno: el disco está lleno\nDos: sin sonido"),
       {"Uno: el disco está lleno", "Dos: sin sonido"},
       false},
      {"la causa en lugar de lo de en medio",
       1,
       "YouTube: " + tls + "el servidor no la completó a tiempo",
       {"YouTube: ", "el servidor no la completó a tiempo"},
       true},
      {"una causa más larga que su línea sigue al comienzo",
       1,
       "YouTube: " + tls +
           "el certificado del servidor no es de confianza (autofirmado o de una autoridad que "
           "este equipo no conoce)",
       {"YouTube: ", "el certificado del servidor"},
       true},
      {"sin nada antes de la causa, el comienzo se acorta por en medio",
       1,
       QStringLiteral("La grabación «/home/operador/Vídeos/Quelmara Travia 2026-12-18 09-12-44.mp4» se cortó a "
                      "los 0:42: el disco está lleno"),
       {"La grabación «", ": el disco está lleno"},
       true},
      {"más partes que líneas: la última las lleva seguidas",
       2,
       QStringLiteral("Uno: el disco está lleno\nDos: sin sonido\nTres: sin imagen"),
       {"Uno: el disco está lleno", "Dos: sin sonido · Tres: sin imagen"},
       true},
      {"una parte larga en la última línea no deja fuera a la siguiente",
       4,
       QStringLiteral("Uno: el disco está lleno\nDos: sin sonido\nTres: sin imagen\nCuatro: ") + tls +
           QStringLiteral("el servidor no la completó a tiempo\nCinco: sin imagen"),
       {"Uno: el disco está lleno", "Dos: sin sonido", "Tres: sin imagen", "Cinco: sin imagen"},
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    RotuloLineas rotulo(c.lineas);
    rotulo.setFont(Paleta::letra(10));
    rotulo.resize(300, 60);
    rotulo.establecerTexto(c.texto);
    const QStringList lineas = rotulo.lineasMostradas();
    SCOPED_TRACE(lineas.join('|').toStdString());
    ASSERT_LE(lineas.size(), c.lineas);
    const QStringList partes = c.texto.split('\n');
    // Each part breaks the line before it while there are lines for it.
    EXPECT_GE(lineas.size(), std::min<qsizetype>(partes.size(), c.lineas));
    for (qsizetype i = 0; i < lineas.size(); ++i) {
      EXPECT_TRUE(lineas[i].startsWith(partes[i].left(4)));
      EXPECT_LE(QFontMetrics(rotulo.font()).horizontalAdvance(lineas[i]), rotulo.contentsRect().width());
    }
    if (c.vistas.size() == static_cast<std::size_t>(lineas.size())) {
      for (qsizetype i = 0; i < lineas.size(); ++i) EXPECT_TRUE(lineas[i].contains(c.vistas[i]));
    } else {
      for (const QString& vista : c.vistas) EXPECT_TRUE(lineas.join('\n').contains(vista)) << vista.toStdString();
    }
    EXPECT_EQ(rotulo.cortado(), c.cortado);
    EXPECT_EQ(rotulo.toolTip(), c.cortado ? c.texto : QString());
  }
}

}  // namespace
}  // namespace travia
