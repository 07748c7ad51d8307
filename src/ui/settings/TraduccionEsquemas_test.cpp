// Every text a settings editor shows from the catalogues (type names, row
// labels and help, fixed option labels) has its English entry, so each
// picker reads right in English. Option labels and stored names pass
// through TSiExiste, which never reports a missing entry, so only this
// check finds them.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "foundation/EnumeracionesElemento.h"
#include "foundation/Idioma.h"
#include "sources/CatalogoFuentes.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

using C = ControlAjusteCaptura;

struct Revision {
  Idioma idioma{std::vector<std::filesystem::path>{pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json"}};
  std::set<std::string> faltan;

  void texto(std::string_view t) {
    // Sizes and ratios ("1280x720", "16:9") read the same in every language.
    const bool palabras = std::any_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (palabras && t.find_first_not_of("x0123456789") != std::string_view::npos && !idioma.traducciones().contains(t)) {
      faltan.emplace(t);
    }
  }
  void opciones(const std::vector<OpcionAjusteCaptura>& lista) {
    for (const auto& o : lista) texto(o.etiqueta);
  }
  void filas(const std::vector<DescripcionAjusteCaptura>& esquema) {
    for (const auto& f : esquema) {
      texto(f.etiqueta);
      if (f.ayuda) texto(*f.ayuda);
      if (const auto* l = f.control.como<C::Lista>()) opciones(l->opciones);
      if (const auto* d = f.control.como<C::ListaDinamica>()) opciones(d->opcionesFijas);
    }
  }
};

TEST(TraduccionEsquemas, CadaTextoDeLosCatalogosTieneSuIngles) {
  Revision r;
  ASSERT_FALSE(r.idioma.traducciones().empty());
  for (const auto& t : CatalogoFuentes::tipos()) {
    r.texto(t.nombre);
    r.texto(t.descripcion);
    r.filas(t.propiedades);
  }
  for (const auto& t : CatalogoFiltrosVideo::tipos()) {
    r.texto(t.nombreTipo);
    r.filas(t.propiedades());
  }
  for (const auto* t : CatalogoFiltrosAudio::tipos()) {
    r.texto(t->nombreTipo);
    r.filas(t->propiedades());
  }
  for (const auto& t : CatalogoTransiciones::tipos()) {
    r.texto(t.nombreTipo);
    r.filas(t.propiedades());
  }
  std::string lista;
  for (const auto& f : r.faltan) lista += "\n  \"" + f + "\"";
  EXPECT_TRUE(r.faltan.empty()) << "sin traducción:" << lista;
}

// One Spanish word, two English ones: "Arriba" is the top edge of a crop and
// the top of the alignment picker, but the direction a transition slides.
TEST(TraduccionEsquemas, ArribaYAbajoSegunElContexto) {
  Revision r;
  r.idioma.actual(IdiomaApp::ingles);
  const auto etiqueta = [](const std::vector<DescripcionAjusteCaptura>& filas, const std::string& clave) {
    return std::ranges::find(filas, clave, &DescripcionAjusteCaptura::clave)->etiqueta;
  };
  const auto recorte = std::ranges::find(CatalogoFiltrosVideo::tipos(), std::string_view("crop_filter"),
                                         &TipoFiltroVideo::tipoID)->propiedades();
  EXPECT_EQ(r.idioma.traducir(etiqueta(recorte, "top")), "Top");
  EXPECT_EQ(r.idioma.traducir(etiqueta(recorte, "bottom")), "Bottom");
  EXPECT_EQ(r.idioma.traducir(textoDe(AlineacionElemento::arriba)), "Top");
  EXPECT_EQ(r.idioma.traducir(textoDe(AlineacionElemento::abajo)), "Bottom");
  for (const auto& t : CatalogoTransiciones::tipos()) {
    for (const auto& f : t.propiedades()) {
      const auto* lista = f.control.como<C::Lista>();
      if (!lista) continue;
      for (const auto& o : lista->opciones) {
        SCOPED_TRACE(std::string(t.tipoID) + " " + o.etiqueta);
        const char* esperado = o.valor == ValorAjuste::texto("up")     ? "Up"
                               : o.valor == ValorAjuste::texto("down") ? "Down"
                                                                      : nullptr;
        if (esperado != nullptr) {
          EXPECT_EQ(r.idioma.traducir(o.etiqueta, false), esperado);
        }
      }
    }
  }
  // In Spanish the context never shows.
  r.idioma.actual(IdiomaApp::espanol);
  EXPECT_EQ(r.idioma.traducir("direccion::Arriba"), "Arriba");
}

}  // namespace
}  // namespace travia
