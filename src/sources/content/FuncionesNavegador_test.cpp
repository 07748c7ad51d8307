/*
 * Checks the address, snapshot rate and style script of a web-page source against exact expected
 * values. The first two run through tables of cases, and the script is compared as a whole string,
 * so a change to its wrapper has to be repeated in the expected texts here.
 */
#include "sources/content/FuncionesNavegador.h"

#include <gtest/gtest.h>

#include "sources/CatalogoFuentes.h"

namespace travia {
namespace {

using V = ValorAjuste;

TEST(DireccionNavegador, SeAnadeHttpsSoloSiNoHayEsquema) {
  struct Caso {
    std::string texto;
    std::optional<std::string> direccion;
  };
  // "localhost:8080/x" has a colon but no "://", so it still gets the prefix. Only the ends are
  // trimmed: the space inside "example.com/a b" stays.
  for (const auto& c : std::vector<Caso>{
           {"example.com", "https://example.com"},
           {" \texample.com/a b\t ", "https://example.com/a b"},
           {"localhost:8080/x", "https://localhost:8080/x"},
           {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
           {"file:///tmp/a.html", "file:///tmp/a.html"},
           {"about:blank", "about:blank"},
           {"  \t ", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(direccionNavegador(c.texto), c.direccion);
  }
}

TEST(FrecuenciaNavegador, LaPropiaSeLimitaYSinoTreinta) {
  struct Caso {
    DiccionarioAjustes ajustes;
    double fps;
  };
  // The limits apply only with the switch on; with it off or absent, a stored 5 or 240 is ignored
  // and the result is 30.
  for (const auto& c : std::vector<Caso>{
           {{{"fps_personalizado", V::booleano(true)}, {"fps", V::numero(0)}}, 1},
           {{{"fps_personalizado", V::booleano(true)}, {"fps", V::numero(-5)}}, 1},
           {{{"fps_personalizado", V::booleano(true)}, {"fps", V::numero(240)}}, 60},
           {{{"fps_personalizado", V::booleano(true)}, {"fps", V::numero(24)}}, 24},
           {{{"fps_personalizado", V::booleano(true)}}, 30},
           {{{"fps_personalizado", V::booleano(false)}, {"fps", V::numero(5)}}, 30},
           {{{"fps", V::numero(240)}}, 30},
       }) {
    EXPECT_EQ(frecuenciaNavegador(c.ajustes), c.fps);
  }
}

TEST(ScriptEstiloNavegador, LaHojaDeEstiloViajaComoUnSoloLiteral) {
  EXPECT_EQ(scriptEstiloNavegador(""), std::nullopt);
  EXPECT_EQ(scriptEstiloNavegador("a { b: c }\xff"), std::nullopt);  // not UTF-8: no script, no failure
  // Also pins the catalogue's default style sheet, so editing that text makes this fail.
  EXPECT_EQ(scriptEstiloNavegador(CatalogoFuentes::cssNavegadorPorDefecto),
            "(function(){var s=document.createElement('style');s.id='quelmara-css';s.textContent="
            "\"body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }\""
            ";(document.head||document.documentElement).appendChild(s);})();");
  // Each quote gains a backslash, the sheet's own backslash is doubled, and the line break becomes
  // the two characters \n; "</style>" passes unchanged.
  EXPECT_EQ(scriptEstiloNavegador("a::after { content: \"\\\"'\"; }\n</style><script>x()</script>"),
            "(function(){var s=document.createElement('style');s.id='quelmara-css';s.textContent="
            "\"a::after { content: \\\"\\\\\\\"'\\\"; }\\n</style><script>x()</script>\""
            ";(document.head||document.documentElement).appendChild(s);})();");
}

}  // namespace
}  // namespace travia
