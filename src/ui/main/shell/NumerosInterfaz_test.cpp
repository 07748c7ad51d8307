// Numbers in the windows as each interface language writes them, and documents that stay as they were.
#include "ui/kit/NumerosInterfaz.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <span>

#include <gtest/gtest.h>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"
#include "testing/RecursosPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/ElegirArchivos.h"
#include "ui/kit/CampoNumero.h"
#include "ui/main/docks/AjustesCanal.h"
#include "ui/main/docks/PanelTransiciones.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/EditorAjustes.h"
#include "ui/settings/VentanaFiltros.h"
#include "ui/settings/VentanaPropiedades.h"

namespace travia {
namespace {

using V = ValorAjuste;
using pruebas::EntornoUI;

// The interface in a language for the life of the object.
struct IdiomaDeLaPrueba {
  explicit IdiomaDeLaPrueba(IdiomaApp idioma) { Idioma::compartido().actual(idioma); }
  ~IdiomaDeLaPrueba() { Idioma::compartido().actual(IdiomaApp::espanol); }
};

CampoNumero* campoDe(EditorAjustes* editor, const std::string& clave) {
  QWidget* fila = editor ? editor->control(clave) : nullptr;
  return fila ? fila->findChild<CampoNumero*>() : nullptr;
}

// Types into the emptied field as a person would and leaves it.
void teclearNumero(QLineEdit* campo, const QString& texto) {
  campo->setFocus();
  campo->selectAll();
  QTest::keyClick(campo, Qt::Key_Backspace);
  QTest::keyClicks(campo, texto);
  QTest::keyClick(campo, Qt::Key_Return);
}

// Catches sizes and milliseconds shown with thousands grouping ("1,920", "8,000") and decimals with the
// process locale's point in the Spanish interface.
TEST(NumerosInterfaz, CadaCampoEnLaFormaDelIdioma) {
  Coleccion c = Coleccion::inicial();
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .ajustes = {{"ancho", V::numero(1920)}}};
  DefinicionFuente diapositivas{.tipo = "presentacion_imagenes", .nombre = "Diapositivas"};
  c.fuentes = {color, diapositivas};
  c.escenas[0].elementos = {{.fuente = color.id}, {.fuente = diapositivas.id}};
  struct Caso {
    IdiomaApp idioma;
    const char* decimal;
  };
  for (const Caso& caso : {Caso{IdiomaApp::espanol, "0,5"}, Caso{IdiomaApp::ingles, "0.5"}}) {
    IdiomaDeLaPrueba idioma(caso.idioma);
    SCOPED_TRACE(caso.decimal);
    EntornoUI e(
        [&](Perfil& p) {
          p.general.idioma = caso.idioma;
          p.general.duracionTransicionMs = 1500;
        },
        c);
    VentanaPropiedades tamano(e.contexto(), color.id, &e.ventana());
    ASSERT_NE(campoDe(tamano.editor(), "ancho"), nullptr);
    EXPECT_EQ(campoDe(tamano.editor(), "ancho")->text(), "1920");
    VentanaPropiedades tiempo(e.contexto(), diapositivas.id, &e.ventana());
    ASSERT_NE(campoDe(tiempo.editor(), "tiempo_diapositiva"), nullptr);
    EXPECT_EQ(campoDe(tiempo.editor(), "tiempo_diapositiva")->text(), "8000");
    auto* transiciones = e.ventana().findChild<PanelTransiciones*>();
    ASSERT_NE(transiciones, nullptr);
    EXPECT_EQ(transiciones->duracion()->text(), "1500");

    CampoNumero decimal(2);
    decimal.establecerValor(0.5);
    EXPECT_EQ(decimal.text(), caso.decimal);
    decimal.establecerValor(-1234.25);
    EXPECT_EQ(decimal.text(), caso.idioma == IdiomaApp::ingles ? "-1234.25" : "-1234,25");
    // Either separator is read as the decimal one, in either language.
    std::vector<double> leidos;
    decimal.alConfirmar = [&](double v) { leidos.push_back(v); };
    decimal.show();
    for (const char* tecleado : {"0,5", "0.5", " 12,75 "}) teclearNumero(&decimal, tecleado);
    EXPECT_EQ(leidos, (std::vector<double>{0.5, 0.5, 12.75}));
  }
}

TEST(NumerosInterfaz, LeerNumero) {
  struct Caso {
    const char* texto;
    std::optional<double> valor;
  };
  for (const Caso& c :
       {Caso{"1920", 1920.0}, Caso{"0,5", 0.5}, Caso{"0.5", 0.5}, Caso{"-3,25", -3.25}, Caso{"1,920.5", std::nullopt},
        Caso{"1.920,5", std::nullopt}, Caso{"abc", std::nullopt}, Caso{"inf", std::nullopt}, Caso{"nan", std::nullopt},
        Caso{"", std::nullopt}, Caso{"1e400", std::nullopt}}) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(leerNumero(c.texto, 2), c.valor);
  }
}

// Catches a thousand typed with its grouping ("6,000" in English, "6.000" in Spanish) read as 6, which turned a
// bitrate or a size into a small number, and a decimal field that no longer reads either decimal separator.
TEST(NumerosInterfaz, UnMillarAgrupadoNoSeLeeComoUnNumeroPequeno) {
  struct Caso {
    int decimales;  // 0: a field of whole numbers
    const char* texto;
    std::optional<double> ingles, espanol;  // what it reads as in each interface language
  };
  constexpr auto nada = std::nullopt;
  // Whole numbers: a separator before exactly three digits groups them, in either language; any other single
  // separator is a decimal one the field rounds; both at once are refused.
  const Caso enteros[] = {{0, "6,000", 6000, 6000},      {0, "6.000", 6000, 6000},
                          {0, "-1,920", -1920, -1920},   {0, "1.000.000", 1e6, 1e6},
                          {0, " 12,500 ", 12500, 12500}, {0, "6000", 6000, 6000},
                          {0, "0,5", 0.5, 0.5},          {0, "6,00", 6, 6},
                          {0, "0.500", 0.5, 0.5},        {0, "1,00,000", nada, nada},
                          {0, "6,000.5", nada, nada},    {0, "6.000,5", nada, nada}};
  // Decimals: either separator before fewer or more than three digits is the decimal one; three digits after a
  // separator read as the interface language writes them.
  const Caso decimales[] = {{2, "0,5", 0.5, 0.5},
                            {2, "0.5", 0.5, 0.5},
                            {2, "6,000", 6000, 6},
                            {2, "6.000", 6, 6000},
                            {2, "1,234,567", 1234567, nada},
                            {2, "1.234.567", nada, 1234567},
                            {2, "0,250", 0.25, 0.25},
                            {2, "12,75", 12.75, 12.75}};
  for (const auto& tabla : {std::span<const Caso>(enteros), std::span<const Caso>(decimales)}) {
    for (const Caso& c : tabla) {
      SCOPED_TRACE(std::to_string(c.decimales) + " «" + c.texto + "»");
      {
        IdiomaDeLaPrueba idioma(IdiomaApp::ingles);
        EXPECT_EQ(leerNumero(c.texto, c.decimales), c.ingles) << "English";
      }
      IdiomaDeLaPrueba idioma(IdiomaApp::espanol);
      EXPECT_EQ(leerNumero(c.texto, c.decimales), c.espanol) << "Spanish";
    }
  }
}

// Catches a width typed with its thousands grouping stored as a small number through the real properties
// window, and a number the field refuses put back without a word.
TEST(NumerosInterfaz, UnAnchoAgrupadoLlegaEnteroAlDocumento) {
  Coleccion c = Coleccion::inicial();
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .ajustes = {{"ancho", V::numero(640)}}};
  c.fuentes = {color};
  c.escenas[0].elementos = {{.fuente = color.id}};
  struct Caso {
    IdiomaApp idioma;
    const char* agrupado;
    const char* mezclado;  // both separators at once: refused
  };
  for (const Caso& caso : {Caso{IdiomaApp::ingles, "1,280", "1,280.5"}, Caso{IdiomaApp::espanol, "1.280", "1.280,5"}}) {
    SCOPED_TRACE(caso.agrupado);
    IdiomaDeLaPrueba idioma(caso.idioma);
    EntornoUI e([&](Perfil& p) { p.general.idioma = caso.idioma; }, c);
    VentanaPropiedades v(e.contexto(), color.id, &e.ventana());
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    CampoNumero* ancho = campoDe(v.editor(), "ancho");
    ASSERT_NE(ancho, nullptr);
    teclearNumero(ancho, caso.agrupado);
    EXPECT_EQ(e.motor().coleccion().fuente(color.id)->ajustes.at("ancho"), V::numero(1280));
    EXPECT_EQ(ancho->text(), "1280");
    teclearNumero(ancho, caso.mezclado);
    EXPECT_EQ(e.motor().coleccion().fuente(color.id)->ajustes.at("ancho"), V::numero(1280));
    EXPECT_EQ(ancho->text(), "1280");
    // The refusal says the form a whole number takes.
    EXPECT_TRUE(ancho->pista().contains("6000")) << ancho->pista().toStdString();
    EXPECT_EQ(QToolTip::text(), ancho->pista());
  }
  // The hint follows a language switch made while its field stays open.
  CampoNumero suelto(0);
  for (const auto& [idioma, pista] : {std::pair{IdiomaApp::ingles, "Enter a number such as 6000."},
                                      std::pair{IdiomaApp::espanol, "Escribe un número como 6000."}}) {
    IdiomaDeLaPrueba cambio(idioma);
    QHelpEvent ayuda(QEvent::ToolTip, QPoint(1, 1), suelto.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&suelto, &ayuda);
    EXPECT_EQ(suelto.toolTip().toStdString(), pista);
  }
}

// A word in place of any a field showed before, so the one seen after typing is that entry's own.
const QString kSinAviso = QStringLiteral("(sin aviso)");
void borrarAviso() { QToolTip::showText(QPoint(0, 0), kSinAviso); }

// Catches the channel's sync offset and the transition's duration reading numbers the C locale's way: in
// Spanish "1.500" gave an offset of 1.5 ms and "1,500" one of 1500 ms, "0,5" was refused, the duration refused
// "1.500" and any fraction, and a refusal said nothing. Each reads what the settings fields read from the same
// text in either language: the offset as a field with decimals, the duration as whole milliseconds, beside the
// video delay filter's field, and a refused text is put back with the field's hint.
TEST(NumerosInterfaz, DesfaseYDuracionLeenComoLosDemasCampos) {
  Coleccion c = Coleccion::inicial();
  const DefinicionFiltro retraso{.tipo = "async_delay_filter", .nombre = "Retraso"};
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .filtros = {retraso}};
  c.fuentes = {color};
  c.escenas[0].elementos = {{.fuente = color.id}};
  struct Caso {
    const char* texto;
    std::optional<double> decimalIngles, decimalEspanol;  // the offset; none: refused
    std::optional<double> enteroIngles, enteroEspanol;    // the duration and the delay
  };
  constexpr auto nada = std::nullopt;
  const Caso casos[] = {{"1.500", 1.5, 1500, 1500, 1500},
                        {"1,500", 1500, 1.5, 1500, 1500},
                        {"0,5", 0.5, 0.5, 1, 1},
                        {"0.5", 0.5, 0.5, 1, 1},
                        {"1500", 1500, 1500, 1500, 1500},
                        {" 12.5 ", 12.5, 12.5, 13, 13},
                        {"0", 0, 0, 0, 0},
                        {"1.500,5", nada, nada, nada, nada},
                        {"abc", nada, nada, nada, nada},
                        {"inf", nada, nada, nada, nada},
                        {"nan", nada, nada, nada, nada},
                        {"1e400", nada, nada, nada, nada},
                        {"", nada, nada, nada, nada}};
  for (const IdiomaApp idioma : {IdiomaApp::ingles, IdiomaApp::espanol}) {
    const bool ingles = idioma == IdiomaApp::ingles;
    SCOPED_TRACE(ingles ? "English" : "Spanish");
    IdiomaDeLaPrueba cambio(idioma);
    EntornoUI e([&](Perfil& p) { p.general.idioma = idioma; }, c);
    e.mostrar();
    auto canal = std::make_shared<CanalAudioMezcla>(color.id.texto(), "Color", std::weak_ptr<FuenteMedios>(), false);
    AjustesCanal ajustes(e.contexto().motor, canal);
    ajustes.show();
    auto* transiciones = e.ventana().findChild<PanelTransiciones*>();
    ASSERT_NE(transiciones, nullptr);
    VentanaFiltros filtros(e.contexto(), color.id, &e.ventana());
    filtros.show();
    filtros.elegir(retraso.id);
    ASSERT_NE(campoDe(filtros.editor(), "delay_ms"), nullptr);
    // Fetched each time: the window may build its rows again after a write.
    const auto retardo = [&] { return campoDe(filtros.editor(), "delay_ms"); };
    const auto fuente = [&] { return *e.motor().coleccion().fuente(color.id); };

    for (const Caso& caso : casos) {
      SCOPED_TRACE(std::string("«") + caso.texto + "»");
      const std::optional<double> decimal = ingles ? caso.decimalIngles : caso.decimalEspanol;
      const std::optional<double> entero = ingles ? caso.enteroIngles : caso.enteroEspanol;
      // What each field holds before, so a refused text shows as nothing changed.
      for (CampoNumero* campo : {ajustes.desfase(), transiciones->duracion(), retardo()}) teclearNumero(campo, "7");

      borrarAviso();
      teclearNumero(ajustes.desfase(), caso.texto);
      EXPECT_EQ(canal->desfaseSincronizacionMs(), decimal.value_or(7)) << "offset";
      EXPECT_EQ(fuente().desfaseMs, decimal.value_or(7)) << "offset stored";
      QString mostrado = QString::number(decimal.value_or(7), 'g', 10);
      if (!ingles) mostrado.replace('.', ',');
      EXPECT_EQ(ajustes.desfase()->text().toStdString(), mostrado.toStdString());
      if (!decimal) {
        EXPECT_EQ(QToolTip::text().toStdString(), ajustes.desfase()->pista().toStdString()) << "offset";
      }

      borrarAviso();
      teclearNumero(transiciones->duracion(), caso.texto);
      EXPECT_EQ(e.motor().perfil().general.duracionTransicionMs, entero.value_or(7)) << "duration";
      EXPECT_EQ(transiciones->duracion()->text().toStdString(), std::to_string(std::llround(entero.value_or(7))));
      if (!entero) {
        EXPECT_EQ(QToolTip::text().toStdString(), transiciones->duracion()->pista().toStdString()) << "duration";
      }

      teclearNumero(retardo(), caso.texto);
      EXPECT_EQ(fuente().filtros.at(0).ajustes.at("delay_ms"), V::numero(entero.value_or(7))) << "delay";
    }
    EXPECT_EQ(ajustes.desfase()->pista(), ingles ? "Enter a number such as 2.5." : "Escribe un número como 2,5.");
  }
}

// Catches a typed number clamped to its field's range without a word: "1.500" typed into gamma (−3…3) in
// Spanish, where it reads 1500, became 3 and nothing said why. A field with decimals or of whole numbers now
// says its range when it clamps, and nothing when the number lies within.
TEST(NumerosInterfaz, UnNumeroAjustadoASuRangoLoDice) {
  Coleccion c = Coleccion::inicial();
  const DefinicionFiltro correccion{.tipo = "color_filter_v2", .nombre = "Corrección"};
  const DefinicionFiltro retraso{.tipo = "async_delay_filter", .nombre = "Retraso"};
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .filtros = {correccion, retraso}};
  c.fuentes = {color};
  c.escenas[0].elementos = {{.fuente = color.id}};
  struct Caso {
    IdiomaApp idioma;
    const char* clave;
    const char* texto;
    double guardado;
    const char* aviso;  // none: the number lies within its range
  };
  const Caso casos[] = {
      {IdiomaApp::espanol, "gamma", "1.500", 3, "El valor se ajustó a su rango, de -3 a 3."},
      {IdiomaApp::espanol, "gamma", "-0,5", -0.5, nullptr},
      {IdiomaApp::espanol, "delay_ms", "25.000", 20000, "El valor se ajustó a su rango, de 0 a 20000."},
      {IdiomaApp::ingles, "gamma", "1.500", 1.5, nullptr},
      {IdiomaApp::ingles, "gamma", "-3,5", -3, "The value was brought within its range, -3 to 3."},
      {IdiomaApp::ingles, "delay_ms", "-5", 0, "The value was brought within its range, 0 to 20000."}};
  for (const IdiomaApp idioma : {IdiomaApp::espanol, IdiomaApp::ingles}) {
    IdiomaDeLaPrueba cambio(idioma);
    EntornoUI e([&](Perfil& p) { p.general.idioma = idioma; }, c);
    VentanaFiltros v(e.contexto(), color.id, &e.ventana());
    v.show();
    for (const Caso& caso : casos) {
      if (caso.idioma != idioma) continue;
      SCOPED_TRACE(std::string(caso.clave) + " «" + caso.texto + "»");
      const bool gamma = std::string_view(caso.clave) == "gamma";
      v.elegir(gamma ? correccion.id : retraso.id);
      CampoNumero* campo = campoDe(v.editor(), caso.clave);
      ASSERT_NE(campo, nullptr);
      borrarAviso();
      teclearNumero(campo, caso.texto);
      // A copy: fuente() hands the definition over by value, and a reference into it would outlive it.
      const DefinicionFiltro filtro = e.motor().coleccion().fuente(color.id)->filtros.at(gamma ? 0 : 1);
      ASSERT_TRUE(filtro.ajustes.at(caso.clave).numero());
      EXPECT_DOUBLE_EQ(*filtro.ajustes.at(caso.clave).numero(), caso.guardado);
      if (caso.aviso) {
        EXPECT_EQ(QToolTip::text().toStdString(), caso.aviso);
      } else {
        EXPECT_NE(QToolTip::text().toStdString(), campo->avisoRango().toStdString());
      }
    }
  }
}

// Catches a number field's word never read in the properties and filters sheets: Return closed the sheet over it
// (a crop of 1e300 emptied the item without a word), Tab or a click hid it at once, and "nan" or "inf" came back as
// the old value unexplained. Return now confirms the field alone, and the row keeps the word under it until a typed
// number is taken as it is.
TEST(NumerosInterfaz, LaPalabraDeUnCampoSeLeeEnSuHoja) {
  Coleccion c = Coleccion::inicial();
  const DefinicionFiltro recorte{.tipo = "crop_filter", .nombre = "Recortar"};
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .filtros = {recorte}};
  c.fuentes = {color};
  c.escenas[0].elementos = {{.fuente = color.id}};
  EntornoUI e({}, c);
  e.mostrar();
  struct Hoja {
    const char* nombre;
    std::function<QDialog*()> abrir;  // the sheet as the engine's flag opens it
    std::function<EditorAjustes*(QDialog*)> editor;
    std::function<bool()> abierta;  // the engine's flag
    const char* clave;
    const char* otra;   // the field a click moves to
    const char* fuera;  // a number outside the field's range…
    double ajustado;    // …and what is stored for it
    std::function<ValorAjuste()> guardado;
  };
  const auto fuente = [&] { return *e.motor().coleccion().fuente(color.id); };
  const Hoja hojas[] = {
      {"properties",
       [&]() -> QDialog* {
         e.motor().establecerPropiedadesDe(color.id);
         EntornoUI::esperar([&] { return e.ventana().findChild<VentanaPropiedades*>() != nullptr; });
         return e.ventana().findChild<VentanaPropiedades*>();
       },
       [](QDialog* d) { return static_cast<VentanaPropiedades*>(d)->editor(); },
       [&] { return e.motor().propiedadesDe().has_value(); }, "ancho", "alto", "-5", 1,
       [&] { return fuente().ajustes.at("ancho"); }},
      {"filters",
       [&]() -> QDialog* {
         e.motor().establecerFiltrosDe(color.id);
         EntornoUI::esperar([&] { return e.ventana().findChild<VentanaFiltros*>() != nullptr; });
         auto* v = e.ventana().findChild<VentanaFiltros*>();
         if (v) v->elegir(recorte.id);
         return v;
       },
       [](QDialog* d) { return static_cast<VentanaFiltros*>(d)->editor(); },
       [&] { return e.motor().filtrosDe().has_value(); }, "left", "top", "1e300", 8192,
       [&] { return fuente().filtros.at(0).ajustes.at("left"); }},
  };
  enum class Salida { intro, tabulador, clic };
  for (const Hoja& h : hojas) {
    SCOPED_TRACE(h.nombre);
    QPointer<QDialog> hoja = h.abrir();
    ASSERT_NE(hoja, nullptr);
    hoja->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(hoja));
    for (const char* texto : {h.fuera, "nan", "inf"}) {
      for (const Salida salida : {Salida::intro, Salida::tabulador, Salida::clic}) {
        SCOPED_TRACE(std::string(texto) + (salida == Salida::intro       ? " Return"
                                           : salida == Salida::tabulador ? " Tab"
                                                                         : " click"));
        CampoNumero* campo = campoDe(h.editor(hoja), h.clave);
        ASSERT_NE(campo, nullptr);
        teclearNumero(campo, "7");
        ASSERT_TRUE(hoja->isVisible()) << "Return after typing closed the sheet";
        QLabel* palabra = h.editor(hoja)->aviso(h.clave);
        EXPECT_TRUE(palabra->isHidden()) << palabra->text().toStdString();

        campo->setFocus();
        campo->selectAll();
        QTest::keyClicks(campo, texto);
        if (salida == Salida::intro) QTest::keyClick(campo, Qt::Key_Return);
        if (salida == Salida::tabulador) QTest::keyClick(campo, Qt::Key_Tab);
        if (salida == Salida::clic) QTest::mouseClick(campoDe(h.editor(hoja), h.otra), Qt::LeftButton);
        EntornoUI::procesar();
        ASSERT_TRUE(hoja && hoja->isVisible()) << "the sheet closed with the word unread";
        EXPECT_TRUE(h.abierta());
        EXPECT_FALSE(campo->hasFocus() && salida != Salida::intro) << "the focus stayed in the field";
        const bool fuera = std::string_view(texto) == h.fuera;
        EXPECT_EQ(h.guardado(), V::numero(fuera ? h.ajustado : 7));
        EXPECT_TRUE(palabra->isVisible());
        EXPECT_EQ(palabra->text().toStdString(), (fuera ? campo->avisoRango() : campo->pista()).toStdString());
      }
    }
    hoja->close();
  }
}

// Catches the interface's number form leaking into a document: typed the Spanish way, saved the document's way.
TEST(NumerosInterfaz, GuardarEnEspanolEscribeElNumeroConPunto) {
  IdiomaDeLaPrueba espanol(IdiomaApp::espanol);
  Coleccion c = Coleccion::inicial();
  const DefinicionFiltro correccion{.tipo = "color_filter_v2", .nombre = "Corrección"};
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Color", .filtros = {correccion}};
  c.fuentes = {color};
  c.escenas[0].elementos = {{.fuente = color.id}};
  EntornoUI e([](Perfil& p) { p.general.idioma = IdiomaApp::espanol; }, c);
  // The switch installs Qt's default locale for the interface language.
  Idioma::compartido().actual(IdiomaApp::ingles);
  Idioma::compartido().actual(IdiomaApp::espanol);
  EntornoUI::procesar();
  EXPECT_EQ(QLocale().decimalPoint(), ",");

  VentanaFiltros v(e.contexto(), color.id, &e.ventana());
  v.show();
  v.elegir(correccion.id);
  CampoNumero* gamma = campoDe(v.editor(), "gamma");
  ASSERT_NE(gamma, nullptr);
  teclearNumero(gamma, "0,5");
  EXPECT_EQ(gamma->text(), "0,5");
  EXPECT_EQ(e.motor().coleccion().fuente(color.id)->filtros.at(0).ajustes.at("gamma"), V::numero(0.5));
  const auto archivo = e.carpeta() / "escenas.json";
  const std::regex guardado(R"("gamma": \{\s*"numero": \{\s*"_0": 0\.5\s*\})");
  ASSERT_TRUE(EntornoUI::esperar([&] { return std::regex_search(pruebas::leerArchivo(archivo), guardado); }))
      << pruebas::leerArchivo(archivo);
  EXPECT_EQ(pruebas::leerArchivo(archivo).find("0,5"), std::string::npos);
}

// Catches Qt's file panel in the Spanish interface with English dates ("17 Dec"), sizes and types ("Folder").
TEST(NumerosInterfaz, ElPanelDeArchivosSigueAlIdioma) {
  pruebas::CarpetaTemporal carpeta("travia-panel-idioma");
  std::filesystem::create_directory(carpeta.ruta() / "sub");
  const auto archivo = carpeta.ruta() / "a.txt";
  std::ofstream(archivo) << std::string(3000, 'x');
  const QDateTime modificado = QFileInfo(QString::fromStdString(archivo.string())).lastModified();
  struct Caso {
    IdiomaApp idioma;
    QLocale locale;
    const char* tipoCarpeta;
  };
  for (const Caso& caso : {Caso{IdiomaApp::espanol, QLocale(QLocale::Spanish, QLocale::Spain), "Carpeta"},
                           Caso{IdiomaApp::ingles, QLocale(QLocale::English, QLocale::UnitedStates), "Folder"}}) {
    SCOPED_TRACE(caso.tipoCarpeta);
    IdiomaDeLaPrueba idioma(caso.idioma);
    EntornoUI e([&](Perfil& p) { p.general.idioma = caso.idioma; });
    // Each row's name, size, type and date as the panel lists them.
    std::map<QString, QStringList> filas;
    QTimer::singleShot(0, [&] {
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(panel, nullptr);
      panel->setDirectory(QString::fromStdString(carpeta.ruta().string()));
      auto* lista = panel->findChild<QTreeView*>();
      ASSERT_NE(lista, nullptr);
      EntornoUI::esperar([&] { return lista->model()->rowCount(lista->rootIndex()) == 2; });
      const QAbstractItemModel* m = lista->model();
      for (int fila = 0; fila < m->rowCount(lista->rootIndex()); ++fila) {
        QStringList textos;
        for (int columna = 0; columna < 4; ++columna)
          textos << m->index(fila, columna, lista->rootIndex()).data().toString();
        filas[textos[0]] = textos;
      }
      panel->reject();
    });
    EXPECT_TRUE(elegirArchivosModal(nullptr, {.mensaje = "Archivo"}).isEmpty());
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas["sub"].at(2), caso.tipoCarpeta);
    EXPECT_EQ(filas["a.txt"].at(1), caso.locale.formattedDataSize(3000));
    EXPECT_EQ(filas["a.txt"].at(3), caso.locale.toString(modificado, QLocale::ShortFormat));
  }
}

}  // namespace
}  // namespace travia
