#include "ui/kit/BotonDJ.h"

#include <gtest/gtest.h>

#include "testing/ui/EntornoUI.h"

namespace travia {
namespace {

// A text that does not fit shrinks, never below 60 % of its size; one that fits keeps its size; a fixed
// width is kept whatever the text.
TEST(BotonDJ, ElTextoSeEncogeHastaElSesentaPorCiento) {
  pruebas::aplicacionQt();
  BotonDJ ancho(QStringLiteral("INICIAR"), {.color = Qt::white, .ancho = {}, .alto = 26, .letra = 10.5});
  ancho.resize(300, 26);
  EXPECT_DOUBLE_EQ(ancho.letraDibujada(), 10.5);
  BotonDJ estrecho(QStringLiteral("UN TEXTO MUCHO MÁS LARGO QUE EL BOTÓN"),
                   {.color = Qt::white, .ancho = {}, .alto = 26, .letra = 10.5});
  estrecho.resize(40, 26);
  EXPECT_DOUBLE_EQ(estrecho.letraDibujada(), 10.5 * 0.6);
  BotonDJ justo(QStringLiteral("GRABACIÓN"), {.color = Qt::white, .ancho = {}, .alto = 26, .letra = 10.5});
  justo.resize(justo.sizeHint().width() - 8, 26);
  EXPECT_LT(justo.letraDibujada(), 10.5);
  EXPECT_GT(justo.letraDibujada(), 10.5 * 0.6);
  BotonDJ fijo(QStringLiteral("❚❚"), {.color = Qt::white, .ancho = 34, .alto = 30, .letra = 10.5});
  EXPECT_EQ(fijo.minimumSize(), QSize(34, 30));
  EXPECT_EQ(fijo.maximumSize(), QSize(34, 30));
}

}  // namespace
}  // namespace travia
