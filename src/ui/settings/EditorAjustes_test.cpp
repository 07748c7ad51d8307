/*
 * Drives the settings editor through its real widgets with simulated keys and clicks, then
 * compares the stored dictionary, the version and what the widgets show. Each case builds a Banco,
 * which keeps the settings in memory behind the editor's binding and records writes, button
 * actions and file requests. Option queries wait in a queue until responder answers the oldest, so
 * a test decides when a list arrives. Writes can be checked straight after the input, but
 * visibility and other redraws need the event loop to run first.
 */
#include "ui/settings/EditorAjustes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <deque>

#include <gtest/gtest.h>

#include "testing/ui/EntornoUI.h"
#include "ui/base/Costuras.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paso.h"
#include "ui/kit/PozoColor.h"

namespace travia {
namespace {

using V = ValorAjuste;
using C = ControlAjusteCaptura;
using O = OrigenOpcionesCaptura;

// An editor over a dictionary of the test's own, with the pickers answered
// by the test and the option lists held until the test gives them.
struct Banco {
  // The editor's binding reads and replaces this. A test may also change it directly, but the
  // editor shows that only after refrescar.
  DiccionarioAjustes guardado;
  DiccionarioAjustes porDefecto;
  // Counts calls, not differences, so storing an equal value again still shows up.
  int escrituras = 0;
  std::vector<std::string> acciones;
  std::deque<QStringList> archivos;  // one answer per panel; none = cancelled
  std::vector<PeticionArchivos> peticiones;
  // Empty stands for a cancelled colour picker.
  std::optional<QColor> colorElegido;
  struct Pedido {
    O origen;
    // The settings as the query received them, with defaults already filled in by the editor.
    DiccionarioAjustes ajustes;
    CatalogoFuentes::EntregaOpciones entregar;
  };
  std::deque<Pedido> pedidos;
  Costuras costuras;
  // Declared last so that it is destroyed first, while the seams it refers to and the members its
  // callbacks use still exist.
  std::unique_ptr<EditorAjustes> editor;

  explicit Banco(std::vector<DescripcionAjusteCaptura> esquema, DiccionarioAjustes inicial = {},
                 DiccionarioAjustes defectos = {})
      : guardado(std::move(inicial)), porDefecto(std::move(defectos)) {
    // Qt needs its application object before the first widget is created.
    pruebas::aplicacionQt();
    costuras.elegirArchivos = [this](QWidget*, const PeticionArchivos& p) {
      peticiones.push_back(p);
      if (archivos.empty()) return QStringList{};
      auto r = archivos.front();
      archivos.pop_front();
      return r;
    };
    costuras.elegirColor = [this](QWidget*, const QColor&, bool) { return colorElegido; };
    // The defaults are passed by value, so changing porDefecto after this point does not reach the
    // editor.
    editor = std::make_unique<EditorAjustes>(
        costuras, std::move(esquema),
        EnlaceAjustes{.leer = [this] { return guardado; },
                      .escribir =
                          [this](DiccionarioAjustes d) {
                            guardado = std::move(d);
                            ++escrituras;
                          }},
        porDefecto, [this](const std::string& clave) { acciones.push_back(clave); }, nullptr,
        [this](O o, DiccionarioAjustes a, std::weak_ptr<const void>, CatalogoFuentes::EntregaOpciones e) {
          // Nothing is answered here, and the lifetime token is ignored, so a test can deliver an
          // answer even after the editor has stopped waiting for it.
          pedidos.push_back({o, std::move(a), std::move(e)});
        });
    editor->resize(600, 800);
    // Showing the editor is what starts the first pass over the lists, so a request may already be
    // queued when the constructor returns.
    editor->show();
    pruebas::EntornoUI::procesar();
  }
  template <class W>
  W* en(const std::string& clave) {
    // The control's widget may itself be a W or merely contain one; the first match is returned,
    // and null when the key has no row.
    QWidget* c = editor->control(clave);
    if (auto* w = qobject_cast<W*>(c)) return w;
    return c ? c->findChild<W*>() : nullptr;
  }
  void responder(std::vector<OpcionAjusteCaptura> opciones, std::optional<std::string> aviso = std::nullopt) {
    ASSERT_FALSE(pedidos.empty());
    auto p = std::move(pedidos.front());
    // Removed before it is delivered, because the answer can make the editor queue its next
    // request.
    pedidos.pop_front();
    p.entregar({std::move(opciones), std::move(aviso)});
    pruebas::EntornoUI::procesar();
  }
  std::vector<std::string> etiquetas(const std::string& clave) {
    std::vector<std::string> e;
    // Expects a key whose row has a combo box.
    auto* combo = en<QComboBox>(clave);
    for (int i = 0; i < combo->count(); ++i) e.push_back(combo->itemText(i).toStdString());
    return e;
  }
};

// Replaces the whole text and commits it with Return. With an empty text the field is committed
// blank, which the invalid-number cases rely on.
void teclear(QLineEdit* campo, const QString& texto) {
  campo->setFocus();
  campo->selectAll();
  QTest::keyClick(campo, Qt::Key_Backspace);
  QTest::keyClicks(campo, texto);
  QTest::keyClick(campo, Qt::Key_Return);
  pruebas::EntornoUI::procesar();
}

// Twelve rows for eleven kinds of control, as Texto appears in both its single-line and multiline
// forms. Four rows ask for a reload: lista, color, casilla and fuente. The cases below expect only
// lista and casilla to cause one.
std::vector<DescripcionAjusteCaptura> onceTipos() {
  return {
      {.clave = "texto", .etiqueta = "Texto", .control = C::Texto{}},
      {.clave = "varias", .etiqueta = "Varias", .control = C::Texto{.multilinea = true}},
      {.clave = "numero", .etiqueta = "Número", .control = C::Numero{.minimo = 0, .maximo = 10, .paso = 0.5}},
      {.clave = "lista",
       .etiqueta = "Lista",
       .control = C::Lista{.opciones = {{"a", "A"}, {"b", "B"}}},
       .recargaListas = true},
      {.clave = "dinamica",
       .etiqueta = "Pantalla",
       .control = C::ListaDinamica{.origen = O::pantallas, .opcionesFijas = {{"", "Ninguna"}}}},
      {.clave = "color", .etiqueta = "Color", .control = C::Color{.alfa = true}, .recargaListas = true},
      {.clave = "archivo", .etiqueta = "Archivo", .control = C::Archivo{.extensiones = {"png"}}},
      {.clave = "lista_archivos",
       .etiqueta = "Archivos",
       .control = C::ListaArchivos{.extensiones = {"png"}, .carpetas = true}},
      {.clave = "casilla", .etiqueta = "Casilla", .control = C::Casilla{}, .recargaListas = true},
      {.clave = "carpeta", .etiqueta = "Carpeta", .control = C::Carpeta{}},
      {.clave = "fuente", .etiqueta = "Fuente", .control = C::FuenteTipografica{}, .recargaListas = true},
      {.clave = "boton", .etiqueta = "Reiniciar", .control = C::Boton{}},
  };
}

TEST(EditorAjustes, CadaTipoDeControlEditaSuAjuste) {
  struct Caso {
    const char* clave;
    std::function<void(Banco&)> editar;
    std::optional<V> guardado;  // none: the key stays unwritten
    bool recarga;
  };
  // Numbers end on multiples of the step: 7.3 / 0.5 = 14.6 rounds to 15, giving 7.5. The slider
  // counts steps, so position 20 is 20 × 0.5 = 10. The plus button starts from the minimum shown,
  // 0, and gives 0.5.
  const std::vector<Caso> casos = {
      {"texto", [](Banco& b) { QTest::keyClicks(b.en<QLineEdit>("texto"), "hola"); }, V::texto("hola"), false},
      {"varias", [](Banco& b) { QTest::keyClicks(b.en<QPlainTextEdit>("varias"), "a"); }, V::texto("a"), false},
      {"numero", [](Banco& b) { teclear(b.en<CampoNumero>("numero"), "7.3"); }, V::numero(7.5), false},
      {"numero", [](Banco& b) { QTest::mouseClick(b.en<Paso>("numero")->mas(), Qt::LeftButton); }, V::numero(0.5),
       false},
      {"numero", [](Banco& b) { b.en<QSlider>("numero")->setValue(20); }, V::numero(10), false},
      {"lista",
       [](Banco& b) {
         b.en<QComboBox>("lista")->setFocus();
         QTest::keyClick(b.en<QComboBox>("lista"), Qt::Key_Down);
       },
       V::texto("b"), true},
      {"dinamica", [](Banco& b) { b.en<QComboBox>("dinamica")->activated(0); }, V::texto(""), false},
      {"color",
       [](Banco& b) {
         // Alpha comes first in the stored value: 128 is 0x80 and red is 0xFF, hence 0x80FF0000.
         b.colorElegido = QColor(255, 0, 0, 128);
         QTest::mouseClick(b.en<PozoColor>("color"), Qt::LeftButton);
       },
       V::color(0x80FF0000u), false},
      {"archivo",
       [](Banco& b) {
         // The answer has to be queued before the click, because the panel callback takes it
         // during the click.
         b.archivos.push_back({"/tmp/uno.png"});
         QTest::mouseClick(b.en<QPushButton>("archivo"), Qt::LeftButton);
       },
       V::texto("/tmp/uno.png"), false},
      {"archivo", [](Banco& b) { QTest::keyClicks(b.en<QLineEdit>("archivo"), "/x"); }, V::texto("/x"), false},
      {"lista_archivos",
       [](Banco& b) {
         // Several paths are stored as one text, with a line break between them.
         b.archivos.push_back({"/a/1.png", "/a/2.png"});
         QTest::mouseClick(b.en<QPushButton>("lista_archivos"), Qt::LeftButton);
       },
       V::texto("/a/1.png\n/a/2.png"), false},
      {"casilla", [](Banco& b) { QTest::mouseClick(b.en<QCheckBox>("casilla"), Qt::LeftButton); },
       V::booleano(true), true},
      {"carpeta",
       [](Banco& b) {
         b.archivos.push_back({"/srv/videos"});
         QTest::mouseClick(b.en<QPushButton>("carpeta"), Qt::LeftButton);
       },
       V::texto("/srv/videos"), false},
      // A font choice never reloads, though the row asks to.
      {"fuente", [](Banco& b) { b.en<QComboBox>("fuente")->activated(0); }, V::texto("Helvetica"), false},
      {"boton", [](Banco& b) { QTest::mouseClick(b.en<QPushButton>("boton"), Qt::LeftButton); }, std::nullopt, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.clave));
    // A fresh bench per case, so the size and version checks see this edit alone.
    Banco b(onceTipos());
    // Taken after the editor has been built and shown, so that only the edit can move it.
    const int version = b.editor->version();
    c.editar(b);
    pruebas::EntornoUI::procesar();
    if (c.guardado) {
      ASSERT_TRUE(b.guardado.contains(c.clave));
      EXPECT_EQ(b.guardado.at(c.clave), *c.guardado);
      // Nothing else was written beside the key.
      EXPECT_EQ(b.guardado.size(), 1u);
    } else {
      EXPECT_TRUE(b.guardado.empty());
    }
    // A reloading edit moves the version by exactly one, and any other edit leaves it as it was.
    EXPECT_EQ(b.editor->version(), version + (c.recarga ? 1 : 0));
  }
  Banco b(onceTipos());
  QTest::mouseClick(b.en<QPushButton>("boton"), Qt::LeftButton);
  // The press is reported once, with the row's key.
  EXPECT_EQ(b.acciones, std::vector<std::string>{"boton"});
  // The file row's panel: files only, one, of the row's types, the row's label as message.
  b.archivos.push_back({});
  QTest::mouseClick(b.en<QPushButton>("archivo"), Qt::LeftButton);
  ASSERT_EQ(b.peticiones.size(), 1u);
  EXPECT_FALSE(b.peticiones[0].carpetas);
  EXPECT_FALSE(b.peticiones[0].multiples);
  ASSERT_TRUE(b.peticiones[0].tipos.has_value());
  EXPECT_TRUE(b.peticiones[0].tipos->contains("*.png"));
  EXPECT_EQ(b.peticiones[0].mensaje, "Archivo");
  // A cancelled panel writes nothing.
  EXPECT_EQ(b.escrituras, 0);
}

TEST(EditorAjustes, VisibilidadSigueAlValorActual) {
  // The second row shows only while modo holds the number 1.
  const std::vector<DescripcionAjusteCaptura> esquema = {
      {.clave = "modo", .etiqueta = "Modo", .control = C::Lista{.opciones = {{V::numero(1), "Uno"}, {V::numero(2), "Dos"}}}},
      {.clave = "detalle",
       .etiqueta = "Detalle",
       .control = C::Texto{},
       .visibleSi = CondicionAjusteCaptura{"modo", {V::numero(1)}}},
  };
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    DiccionarioAjustes defectos;
    bool visible;
  };
  // The stored value decides if there is one, then the default; with neither, the condition fails.
  // The type counts as well as the content.
  const Caso casos[] = {
      {"falta en ambos", {}, {}, false},
      {"el texto \"1\" no es el número 1", {{"modo", V::texto("1")}}, {}, false},
      {"número 1", {{"modo", V::numero(1)}}, {}, true},
      {"otro número", {{"modo", V::numero(2)}}, {}, false},
      {"del defecto", {}, {{"modo", V::numero(1)}}, true},
      {"el ajuste gana al defecto", {{"modo", V::numero(2)}}, {{"modo", V::numero(1)}}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Banco b(esquema, c.ajustes, c.defectos);
    // isVisible also depends on the ancestors, so this works only because the bench has shown the
    // editor.
    EXPECT_EQ(b.editor->fila("detalle")->isVisible(), c.visible);
  }
  // Choosing the value in the picker shows the row at once.
  Banco b(esquema, {{"modo", V::numero(2)}});
  ASSERT_FALSE(b.editor->fila("detalle")->isVisible());
  // Emits the signal of a user's choice, which setCurrentIndex alone would not send. Entry 0
  // carries the number 1.
  b.en<QComboBox>("modo")->activated(0);
  // The row appears in the deferred refresh, so the event loop must run before the check.
  pruebas::EntornoUI::procesar();
  EXPECT_TRUE(b.editor->fila("detalle")->isVisible());
}

TEST(EditorAjustes, NumerosAlPasoYDentroDeLimites) {
  struct Caso {
    double minimo, maximo, paso;
    const char* tecleado;
    double guardado;
    const char* mostrado;  // in the Spanish interface
  };
  // Values round to multiples of the step counted from zero, not from the minimum, and are then
  // held within the limits. Halves go up: 7.25 / 0.5 = 14.5 becomes 15, so 7.5. Over 1 to 9 by 2,
  // 5 / 2 = 2.5 becomes 3, so 6; 9 / 2 = 4.5 becomes 5, so 10, which is held at 9; 0 stays 0 and
  // is raised to 1.
  const Caso casos[] = {
      {0, 10, 0.5, "7.3", 7.5, "7,5"}, {0, 10, 0.5, "7.25", 7.5, "7,5"}, {0, 10, 0.5, "-3", 0, "0"},
      {0, 10, 0.5, "12", 10, "10"},    {1, 9, 2, "5", 6, "6"},           {1, 9, 2, "0", 1, "1"},
      {1, 9, 2, "9", 9, "9"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tecleado);
    Banco b({{.clave = "n",
              .etiqueta = "N",
              .control = C::Numero{.minimo = c.minimo, .maximo = c.maximo, .paso = c.paso}}});
    teclear(b.en<CampoNumero>("n"), c.tecleado);
    ASSERT_TRUE(b.guardado.contains("n"));
    EXPECT_EQ(b.guardado.at("n"), V::numero(c.guardado));
    // The field is rewritten with the value stored, not left as it was typed.
    EXPECT_EQ(b.en<CampoNumero>("n")->text(), c.mostrado);
  }
  // The stepper over 1…9 by 2 reaches only 1, 2, 4, 6, 8 and 9.
  Banco b({{.clave = "n", .etiqueta = "N", .control = C::Numero{.minimo = 1, .maximo = 9, .paso = 2, .deslizador = false}}});
  std::vector<double> vistos;
  for (int i = 0; i < 6; ++i) {
    QTest::mouseClick(b.en<Paso>("n")->mas(), Qt::LeftButton);
    // Read without running the event loop, as the write happens within the click itself.
    vistos.push_back(*b.guardado.at("n").numero());
  }
  // After 4 come 6 and 8; then 8 + 2 = 10 is held at 9, where the value stays.
  EXPECT_EQ(vistos, (std::vector<double>{4, 6, 8, 9, 9, 9}));  // from the shown minimum 1: 3 → 4
  EXPECT_FALSE(b.en<Paso>("n")->mas()->isEnabled());
  vistos.clear();
  for (int i = 0; i < 5; ++i) {
    // The first step down from 9 gives 7, and 7 / 2 = 3.5 rounds to 4, so 8 is stored; then come
    // 6, 4 and 2.
    QTest::mouseClick(b.en<Paso>("n")->menos(), Qt::LeftButton);
    vistos.push_back(*b.guardado.at("n").numero());
  }
  // 2 − 2 is held at the minimum 1, which the write rounds to the step's 2:
  // only typing reaches 1.
  EXPECT_EQ(vistos, (std::vector<double>{8, 6, 4, 2, 2}));
  teclear(b.en<CampoNumero>("n"), "0");
  EXPECT_EQ(b.guardado.at("n"), V::numero(1));
  EXPECT_FALSE(b.en<Paso>("n")->menos()->isEnabled());
  QTest::mouseClick(b.en<Paso>("n")->mas(), Qt::LeftButton);
  // 1 + 2 = 3, and 3 / 2 = 1.5 rounds to 2, so 4.
  EXPECT_EQ(b.guardado.at("n"), V::numero(4));

  // What does not read as a number restores the text shown and writes nothing.
  const int antes = b.escrituras;
  // Common text-to-number conversions accept "inf" and "nan", so they are tried beside plain junk
  // and an empty field.
  for (const char* malo : {"abc", "inf", "nan", ""}) {
    SCOPED_TRACE(malo);
    teclear(b.en<CampoNumero>("n"), malo);
    EXPECT_EQ(b.en<CampoNumero>("n")->text(), "4");
    EXPECT_EQ(b.escrituras, antes);
  }
  EXPECT_EQ(b.escrituras, antes);
}

TEST(EditorAjustes, UnValorDeOtroTipoMuestraElRespaldo) {
  // Each stored value has the wrong type for its control. A default of the right type exists for
  // three of them and must not be used: a key that is present hides its default even when it
  // cannot be shown.
  Banco b(onceTipos(),
          {{"color", V::texto("rojo")}, {"numero", V::texto("5")}, {"casilla", V::texto("si")}, {"texto", V::numero(3)}},
          {{"color", V::color(0xFF0000FFu)}, {"numero", V::numero(8)}, {"casilla", V::booleano(true)}});
  // The control's own fallback, although the default is blue.
  EXPECT_EQ(b.en<PozoColor>("color")->color(), QColor(Qt::white));
  // The number row falls back to its minimum, and the stepper and slider must agree with the
  // field.
  EXPECT_EQ(b.en<CampoNumero>("numero")->text(), "0");
  EXPECT_EQ(b.en<Paso>("numero")->valor(), 0);
  EXPECT_EQ(b.en<QSlider>("numero")->value(), 0);
  EXPECT_FALSE(b.en<QCheckBox>("casilla")->isChecked());
  EXPECT_EQ(b.en<QLineEdit>("texto")->text(), "");
  // Shown through the fallbacks, stored unchanged.
  EXPECT_EQ(b.escrituras, 0);
  // Missing keys: the defaults show.
  Banco d(onceTipos(), {}, {{"numero", V::numero(8)}, {"casilla", V::booleano(true)}});
  EXPECT_EQ(d.en<CampoNumero>("numero")->text(), "8");
  EXPECT_TRUE(d.en<QCheckBox>("casilla")->isChecked());
  // With neither a setting nor a default, the colour is white, as for a wrong type.
  EXPECT_EQ(d.en<PozoColor>("color")->color(), QColor(Qt::white));
}

TEST(EditorAjustes, ListasDinamicasCarganEnOrdenYAvisanBajoSuFila) {
  Banco b(onceTipos(), {{"dinamica", V::texto("pantalla-2")}, {"fuente", V::texto("DejaVu Sans")}});
  // Before any list: the fixed options and the saved id as unavailable; the
  // font row offers the saved family alone.
  EXPECT_EQ(b.etiquetas("dinamica"), (std::vector<std::string>{"pantalla-2 (no disponible)", "Ninguna"}));
  EXPECT_EQ(b.etiquetas("fuente"), std::vector<std::string>{"DejaVu Sans"});
  // One query is out at a time, in schema order: the font row's waits for the screen list's
  // answer.
  ASSERT_EQ(b.pedidos.size(), 1u);
  EXPECT_EQ(b.pedidos[0].origen, O::pantallas);
  b.responder({{"pantalla-1", "Pantalla 1"}, {"pantalla-2", "Pantalla 2"}}, "Falta acceso a la pantalla");
  // The saved id is now in the list, so its "no disponible" entry goes and the choice moves to its
  // real one, at index 2 after the fixed option.
  EXPECT_EQ(b.etiquetas("dinamica"), (std::vector<std::string>{"Ninguna", "Pantalla 1", "Pantalla 2"}));
  EXPECT_EQ(b.en<QComboBox>("dinamica")->currentIndex(), 2);
  EXPECT_TRUE(b.editor->aviso("dinamica")->isVisible());
  EXPECT_EQ(b.editor->aviso("dinamica")->text(), "Falta acceso a la pantalla");
  EXPECT_FALSE(b.editor->aviso("fuente")->isVisible());
  ASSERT_EQ(b.pedidos.size(), 1u);
  EXPECT_EQ(b.pedidos[0].origen, O::fuentesTipograficas);
  b.responder({{"DejaVu Sans", "DejaVu Sans"}, {"DejaVu Serif", "DejaVu Serif"}});
  EXPECT_EQ(b.etiquetas("fuente").size(), 2u);
  // The schema has two rows with loaded lists, so the pass ends here.
  EXPECT_TRUE(b.pedidos.empty());

  // A reloading write starts a new pass; its clean answer removes the warning.
  QTest::mouseClick(b.en<QCheckBox>("casilla"), Qt::LeftButton);
  // The request is already queued although no events have been run since the click.
  ASSERT_EQ(b.pedidos.size(), 1u);
  // The query sees the settings as they are after the write that started it.
  EXPECT_EQ(b.pedidos[0].ajustes.at("casilla"), V::booleano(true));
  b.responder({{"pantalla-1", "Pantalla 1"}});
  EXPECT_FALSE(b.editor->aviso("dinamica")->isVisible());
  // The new list lacks the saved screen, so it is offered again as unavailable, first in the
  // picker.
  EXPECT_EQ(b.etiquetas("dinamica"), (std::vector<std::string>{"pantalla-2 (no disponible)", "Ninguna", "Pantalla 1"}));

  // Off screen the pass stops: the answer in flight is dropped.
  b.editor->hide();
  // This answers the font row's query, queued by the previous answer before the editor was hidden.
  // Its empty list must not replace the two families already loaded.
  b.responder({});
  EXPECT_EQ(b.etiquetas("fuente").size(), 2u);
}

TEST(EditorAjustes, ListaDeArchivosQuitaYAgrega) {
  Banco b(onceTipos(), {{"lista_archivos", V::texto("/a/uno.png\n\n/b/dos.png")}});
  // Collects the file names in display order. Labels hidden within the editor are left out, so a
  // removed row that still awaits deletion does not count.
  auto filas = [&] {
    std::vector<QString> nombres;
    for (auto* l : b.editor->control("lista_archivos")->findChildren<QLabel*>()) {
      if (l->isVisibleTo(b.editor.get())) nombres.push_back(l->text());
    }
    return nombres;
  };
  // The blank line in the stored text makes no row, and only the last part of each path is shown.
  EXPECT_EQ(filas(), (std::vector<QString>{"uno.png", "dos.png"}));
  auto quitar = b.editor->control("lista_archivos")->findChildren<QToolButton*>();
  ASSERT_EQ(quitar.size(), 2u);
  QTest::mouseClick(quitar[0], Qt::LeftButton);
  pruebas::EntornoUI::procesar();
  // Removing one file writes the rest back without the blank line.
  EXPECT_EQ(b.guardado.at("lista_archivos"), V::texto("/b/dos.png"));
  EXPECT_EQ(filas(), std::vector<QString>{"dos.png"});

  // A cancelled panel stores the list as shown; a folder is appended.
  b.guardado["lista_archivos"] = V::texto("/b/dos.png\n\n");
  // The dictionary was changed behind the editor's back, so the control has to be told to read it
  // again.
  b.editor->refrescar();
  // No answer is queued, so the panel counts as cancelled. The first button picks files; the
  // second, used below, picks folders.
  QTest::mouseClick(b.editor->control("lista_archivos")->findChildren<QPushButton*>()[0], Qt::LeftButton);
  // The trailing line breaks are gone, because the list is written from its rows.
  EXPECT_EQ(b.guardado.at("lista_archivos"), V::texto("/b/dos.png"));
  b.archivos.push_back({"/c/fotos"});
  QTest::mouseClick(b.editor->control("lista_archivos")->findChildren<QPushButton*>()[1], Qt::LeftButton);
  EXPECT_EQ(b.guardado.at("lista_archivos"), V::texto("/b/dos.png\n/c/fotos"));
  EXPECT_TRUE(b.peticiones.back().carpetas);
  // A folder request carries no file types, although the row has an extension list.
  EXPECT_FALSE(b.peticiones.back().tipos.has_value());
}

}  // namespace
}  // namespace travia
