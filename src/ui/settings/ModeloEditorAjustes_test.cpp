/*
 * Checks the editor's rules as plain functions, with no widget or application object. The selector
 * and file list tests run tables of cases, with SCOPED_TRACE naming the failing one; the font and
 * defaults tests state their few cases directly. Expected labels are in Spanish, so they rely on T
 * returning its Spanish argument.
 */
#include "ui/settings/ModeloEditorAjustes.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

using V = ValorAjuste;

// Reduces a selector to its labels, so that a whole list can be compared in one expectation.
std::vector<std::string> etiquetas(const OpcionesSelector& s) {
  std::vector<std::string> e;
  for (const auto& o : s.opciones) e.push_back(o.etiqueta);
  return e;
}

// A stored value missing from the list must appear in front and be chosen; a present one must
// leave the list as it was.
TEST(ModeloEditorAjustes, SelectorMarcaElValorGuardadoQueFaltaEnLaLista) {
  const std::vector<OpcionAjusteCaptura> frecuencias = {{V::numero(48000), "48 kHz"}, {V::numero(96000), "96 kHz"}};
  struct Caso {
    const char* nombre;
    std::optional<V> actual;
    std::string primera;
    int elegida;
  };
  const Caso casos[] = {
      {"número ausente", V::numero(44100), "44100 (no disponible)", 0},
      {"número grande en forma %g", V::numero(1.5e7), "1.5e+07 (no disponible)", 0},
      {"fracción sin coma", V::numero(0.25), "0.25 (no disponible)", 0},
      {"booleano", V::booleano(true), "Sí (no disponible)", 0},
      {"color", V::color(0xFF00FF00u), "#FF00FF00 (no disponible)", 0},
      {"texto vacío", V::texto(""), "Predeterminado (no disponible)", 0},
      {"texto", V::texto("hw:1"), "hw:1 (no disponible)", 0},
      // The text "48000" is not the number 48000.
      {"otro tipo", V::texto("48000"), "48000 (no disponible)", 0},
      {"presente", V::numero(96000), "48 kHz", 1},
      // Nothing stored: the first option shows chosen, nothing is added.
      {"sin valor", std::nullopt, "48 kHz", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The list is passed by value, so each case starts from the same two frequencies and the size
    // check below can compare against the untouched original.
    const auto s = opcionesSelector(frecuencias, c.actual ? &*c.actual : nullptr);
    EXPECT_EQ(s.opciones.front().etiqueta, c.primera);
    EXPECT_EQ(s.elegida, c.elegida);
    // The expected label also tells whether an entry was added: with the suffix the list must grow
    // from 2 to 3, without it stay at 2.
    const bool anadida = c.primera.ends_with("(no disponible)");
    EXPECT_EQ(s.opciones.size(), frecuencias.size() + (anadida ? 1 : 0));
    // Choosing the front entry stores the saved value again, untouched.
    if (anadida) {
      EXPECT_EQ(s.opciones.front().valor, *c.actual);
    }
  }
}

TEST(ModeloEditorAjustes, FuenteTipograficaAntesYDespuesDeCargar) {
  const V arial = V::texto("Arial");
  // The inner braces build an OpcionesSelector around the returned vector, with `elegida` left at
  // 0, just so etiquetas can read it.
  EXPECT_EQ(etiquetas({opcionesFuenteTipografica(nullptr, nullptr)}), std::vector<std::string>{"Helvetica"});
  EXPECT_EQ(etiquetas({opcionesFuenteTipografica(nullptr, &arial)}), std::vector<std::string>{"Arial"});
  // A value of the wrong type must survive with a fallback label, so that choosing the entry does
  // not alter what is stored.
  const V numero = V::numero(3);
  const auto raro = opcionesFuenteTipografica(nullptr, &numero);
  EXPECT_EQ(raro.front().valor, numero);
  EXPECT_EQ(raro.front().etiqueta, "Helvetica");
  // An empty list that has loaded differs from a null one: it comes back empty, without the saved
  // "Arial". Adding a missing value is the job of opcionesSelector.
  const std::vector<OpcionAjusteCaptura> vacia;
  EXPECT_TRUE(opcionesFuenteTipografica(&vacia, &arial).empty());
}

// Covers splitting first, then the split, edit and join sequence of changing a list.
TEST(ModeloEditorAjustes, ListaDeArchivosPorSaltosDeLinea) {
  struct Caso {
    const char* texto;
    std::vector<std::string> rutas;
  };
  const Caso casos[] = {
      {"", {}},
      {"/a/uno.png", {"/a/uno.png"}},
      {"/a/uno.png\n\n/b/dos.jpg", {"/a/uno.png", "/b/dos.jpg"}},
      {"\n/a/uno.png\n", {"/a/uno.png"}},
      {" /con espacio.png \n/b", {" /con espacio.png ", "/b"}},
      // Only a line feed separates: a carriage return belongs to the path.
      {"/a\r\n/b", {"/a\r", "/b"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(rutasListaArchivos(c.texto), c.rutas);
  }
  // The blank line disappears on splitting, so erasing the first path leaves just "/b/dos.jpg",
  // and joining puts no line feed before or after it.
  auto rutas = rutasListaArchivos("/a/uno.png\n\n/b/dos.jpg");
  rutas.erase(rutas.begin());
  EXPECT_EQ(unirRutasListaArchivos(rutas), "/b/dos.jpg");
  rutas.insert(rutas.end(), {"/c/tres.gif", "/d/cuatro.bmp"});
  EXPECT_EQ(unirRutasListaArchivos(rutas), "/b/dos.jpg\n/c/tres.gif\n/d/cuatro.bmp");
}

// "dispositivo" is in both dictionaries and must keep "cam2", even though its default is an empty
// text; "resolucion" comes from the defaults. Two keys result, not three.
TEST(ModeloEditorAjustes, ConsultaVeLosDefectosDebajoDeLosAjustes) {
  const DiccionarioAjustes ajustes = {{"dispositivo", V::texto("cam2")}};
  const DiccionarioAjustes defectos = {{"dispositivo", V::texto("")}, {"resolucion", V::texto("1280x720")}};
  const auto juntos = ajustesConDefectos(ajustes, defectos);
  EXPECT_EQ(juntos.at("dispositivo"), V::texto("cam2"));
  EXPECT_EQ(juntos.at("resolucion"), V::texto("1280x720"));
  EXPECT_EQ(juntos.size(), 2u);
}

}  // namespace
}  // namespace travia
