#include "ui/base/Costuras.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "testing/ui/EntornoUI.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// The real question box: a person reads the question and its explanation in a line or two each, whole, and
// the button pressed is the answer.
TEST(Costuras, LaPreguntaRealSeLeeEnterayDevuelveElBotonPulsado) {
  pruebas::aplicacionQt();
  QWidget ventana;
  ventana.resize(900, 700);
  ventana.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
  const Pregunta pregunta{QStringLiteral("Estás transmitiendo en vivo"),
                          QStringLiteral("Si sales, se detiene la transmisión y la grabación. ¿Salir de todos modos?"),
                          {QStringLiteral("Cancelar"), QStringLiteral("Salir")}};
  bool vista = false;
  QTimer buscar;
  buscar.setInterval(10);
  QObject::connect(&buscar, &QTimer::timeout, [&] {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caja || !caja->isVisible()) return;
    buscar.stop();
    vista = true;
    EntornoUI::capturar(caja, "pregunta");
    for (QLabel* l : caja->findChildren<QLabel*>()) {
      if (l->text() == pregunta.titulo || l->text() == pregunta.texto) {
        EXPECT_TRUE(l->textInteractionFlags() & Qt::TextSelectableByMouse) << "texto que no se puede copiar";
      }
      if (l->text() == pregunta.titulo) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << "título cortado";
      } else if (l->text() == pregunta.texto) {
        const QRect ocupa =
            l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 1000), Qt::TextWordWrap, l->text());
        EXPECT_LT(ocupa.height(), 3 * l->fontMetrics().lineSpacing()) << "explicación en más de dos líneas";
      }
    }
    for (QAbstractButton* b : caja->buttons()) {
      if (b->text() == pregunta.botones[1]) b->click();
    }
  });
  buscar.start();
  EXPECT_EQ(Costuras::predeterminadas().preguntar(&ventana, pregunta), 1);
  EXPECT_TRUE(vista);
}

}  // namespace
}  // namespace travia
