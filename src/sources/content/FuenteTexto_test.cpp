#include "sources/content/FuenteTexto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "foundation/Idioma.h"
#include "platform/fonts/FamiliasTipograficas.h"
#include "sources/CatalogoFuentes.h"
#include "sources/content/LecturaTexto.h"
#include "testing/Esperar.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using V = ValorAjuste;

// Bounding box of the pixels whose alpha is not 0, row 0 at the top.
struct Caja {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Caja caja(const plataforma::BufferPixeles& b) {
  Caja c;
  for (int y = 0; y < b.alto(); ++y)
    for (int x = 0; x < b.ancho(); ++x)
      if (b.plano(0)[b.paso(0) * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(x) + 3] != 0) {
        c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
      }
  return c;
}
const std::uint8_t* px(const plataforma::BufferPixeles& b, int x, int y) {
  return b.plano(0) + b.paso(0) * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(x);
}

plataforma::EstiloTexto estilo(DiccionarioAjustes a = {}) {
  a.emplace("fuente", V::texto("DejaVu Sans"));
  a.emplace("tamano_fuente", V::numero(40));
  return FuenteTexto::estilo(a);
}

TEST(DibujoTexto, LaGeometriaSigueALasLineas) {
  const auto uno = plataforma::dibujarTexto("Hg", estilo());
  ASSERT_TRUE(uno);
  const int h = uno->altoLinea;
  EXPECT_EQ(uno->buffer->alto(), h);
  // A blank middle line is as tall as the others.
  const auto tres = plataforma::dibujarTexto("Hg\n\nHg", estilo());
  ASSERT_TRUE(tres);
  EXPECT_EQ(tres->lineas, 3);
  EXPECT_EQ(tres->buffer->alto(), 3 * h);
  // A 500-pixel column: 500 + 2c + s even for a short text.
  const auto columna = plataforma::dibujarTexto(
      "Hi", estilo({{"ancho_personalizado", V::numero(500)}, {"contorno", V::booleano(true)},
                    {"tamano_contorno", V::numero(3)}, {"sombra", V::booleano(true)},
                    {"desplazamiento_sombra", V::numero(5)}}));
  ASSERT_TRUE(columna);
  EXPECT_EQ(columna->buffer->ancho(), 500 + 6 + 5);
  EXPECT_EQ(columna->buffer->alto(), h + 6 + 5);
  // Wrapping without a column width does not wrap; with one, a long word breaks.
  EXPECT_EQ(plataforma::dibujarTexto("aaaa bbbb cccc", estilo({{"ajuste_linea", V::booleano(true)}}))->lineas, 1);
  const auto roto = plataforma::dibujarTexto(
      "WWWWWWWWWW", estilo({{"ajuste_linea", V::booleano(true)}, {"ancho_personalizado", V::numero(60)}}));
  EXPECT_GE(roto->lineas, 3);
  EXPECT_FALSE(plataforma::dibujarTexto("", estilo()));
}

TEST(DibujoTexto, ElTextoQuedaDondeDiceLaGeometria) {
  const int c = 2;
  const auto r = plataforma::dibujarTexto(
      "HH\nH", estilo({{"contorno", V::booleano(true)}, {"tamano_contorno", V::numero(c)},
                       {"alineacion", V::texto("derecha")}}));
  ASSERT_TRUE(r);
  const auto& b = *r->buffer;
  const auto k = caja(b);
  ASSERT_GE(k.x1, 0) << "nothing drawn";
  // Right-aligned: the longest line reaches the right edge, outline included.
  EXPECT_GE(k.x1, b.ancho() - c - 4);
  // The capital H stands on the first baseline and rises about its cap height.
  EXPECT_LE(k.y0, r->lineaBasePrimera - 20);
  EXPECT_GE(k.y0, 0);
  EXPECT_LE(k.y1, b.alto() - 1);
  // The second line, shorter and right-aligned, leaves the bottom left empty.
  EXPECT_EQ(px(b, 2, b.alto() - r->altoLinea / 2)[3], 0);
}

TEST(DibujoTexto, DegradadoFondoYSombra) {
  const auto g = plataforma::dibujarTexto(
      "\u2588\n\u2588", estilo({{"color1", V::color(0xFFFF0000u)}, {"color2", V::color(0xFF0000FFu)}}));
  ASSERT_TRUE(g);
  const auto k = caja(*g->buffer);
  const int x = (k.x0 + k.x1) / 2;
  const auto* arriba = px(*g->buffer, x, k.y0 + 1);
  const auto* abajo = px(*g->buffer, x, k.y1 - 1);
  // Over all lines together: red at the top, blue at the bottom.
  EXPECT_GT(arriba[2], 200);
  EXPECT_LT(arriba[0], 50);
  EXPECT_GT(abajo[0], 200);
  EXPECT_LT(abajo[2], 50);

  const auto sinFondo = plataforma::dibujarTexto(".", estilo({{"color_fondo", V::color(0x00FF00FFu)}}));
  EXPECT_EQ(px(*sinFondo->buffer, 0, 0)[3], 0);
  const auto medio = plataforma::dibujarTexto(".", estilo({{"color_fondo", V::color(0x80FF0000u)}}));
  EXPECT_EQ(px(*medio->buffer, 0, 0)[3], 0x80);
  EXPECT_NEAR(px(*medio->buffer, 0, 0)[2], 0x80, 1);

  // The shadow lies right and down of the glyphs, at its own alpha.
  const auto s = plataforma::dibujarTexto(
      "\u2588", estilo({{"sombra", V::booleano(true)}, {"desplazamiento_sombra", V::numero(6)},
                        {"color_sombra", V::color(0x80000000u)}, {"color1", V::color(0xFFFFFFFFu)}}));
  const auto ks = caja(*s->buffer);
  const auto* sombra = px(*s->buffer, ks.x1 - 1, ks.y1 - 1);
  EXPECT_NEAR(sombra[3], 0x80, 2);
  EXPECT_EQ(sombra[2], 0);
}

// A family stored by a collection made on another machine still draws, in
// the family fontconfig puts in its place.
TEST(DibujoTexto, UnaFamiliaQueFaltaSeDibujaConSuSustituta) {
  const std::string sustituta = plataforma::familiaDibujada("Helvetica Neue");
  ASSERT_FALSE(sustituta.empty());
  const auto ajena = plataforma::dibujarTexto("Hg", estilo({{"fuente", V::texto("Helvetica Neue")}}));
  const auto propia = plataforma::dibujarTexto("Hg", estilo({{"fuente", V::texto(sustituta)}}));
  ASSERT_TRUE(ajena && propia);
  const auto& a = *ajena->buffer;
  const auto& b = *propia->buffer;
  ASSERT_EQ(a.ancho(), b.ancho());
  ASSERT_EQ(a.alto(), b.alto());
  for (int y = 0; y < a.alto(); ++y)
    ASSERT_TRUE(std::equal(px(a, 0, y), px(a, 0, y) + 4 * a.ancho(), px(b, 0, y))) << "row " << y;
  EXPECT_GE(caja(a).x1, 0) << "nothing drawn";
}

TEST(FuenteTexto, NormalizarElArchivo) {
  struct Caso {
    std::string bytes;
    std::optional<int> chat;
    std::string esperado;
  };
  const std::vector<Caso> casos{
      {"a\r\nb\r\n\r\n", std::nullopt, "a\nb"},
      {"a\rb\n\n\n", std::nullopt, "a\nb"},
      {"\xEF\xBB\xBFhola", std::nullopt, "hola"},
      {"ca\xF1\x61", std::nullopt, "ca\xC3\xB1\x61"},  // Latin-1 fallback
      {"caf\xE9", std::nullopt, "caf\xC3\xA9"},          // also at the very end
      {std::string("\xFF\xFEh\0\xED\0", 6), std::nullopt, "h\xC3\xAD"},
      {std::string("\xFE\xFF\0h\0\xED", 6), std::nullopt, "h\xC3\xAD"},
      {"1\n2\n3\n", 6, "1\n2\n3"},
      {"1\n2\n3", 6, "1\n2\n3"},
      {"1\n2\n3\n", 0, "3"},
      {"1\n2\n3", 1, "3"},
      {"1\n2\n3\n4\n", 2, "3\n4"},
      // Being appended: only the character the writer has not finished waits.
      {"1\n2\nte\xC3", 1, "te"},
      {"1\n2\nt\xF0\x9F\x98", 2, "2\nt"},
      {std::string("\xFF\xFE\x31\0\n\0\x32\0\x3D\xD8", 10), 6, "1\n2"},
      {std::string("\xFF\xFE\x31\0\n\0\x32\0\x3D", 9), 6, "1\n2"},
  };
  for (const auto& c : casos) {
    const auto r = LecturaTexto::normalizar(c.bytes, c.chat ? std::optional<int>(std::max(*c.chat, 1)) : std::nullopt);
    EXPECT_EQ(r.texto, c.esperado) << c.bytes;
    EXPECT_FALSE(r.recortado) << c.bytes;
  }
}

// A text longer than a canvas can show is cut before it is laid out, between
// characters; a file is read only as far as what is shown.
TEST(FuenteTexto, ElTextoLargoSeRecorta) {
  constexpr auto kMax = LecturaTexto::kMaximoCaracteres;
  // "ñ" is two bytes: the cut must count characters, not bytes.
  std::string largo;
  for (std::size_t i = 0; i < kMax + 10; ++i) largo += i % 2 == 0 ? "a" : "\xC3\xB1";
  std::string cabeza = largo;
  EXPECT_TRUE(LecturaTexto::recortar(cabeza, false));
  EXPECT_EQ(cabeza, largo.substr(0, kMax / 2 * 3));
  std::string cola = largo;
  EXPECT_TRUE(LecturaTexto::recortar(cola, true));
  EXPECT_EQ(cola, largo.substr(largo.size() - kMax / 2 * 3));
  std::string justo = largo.substr(0, kMax / 2 * 3);
  EXPECT_FALSE(LecturaTexto::recortar(justo, false));

  pruebas::CarpetaTemporal carpeta{"texto-largo"};
  // 2 MB of numbered lines, in UTF-8 and in UTF-16 with a byte-order mark.
  std::string lineas;
  for (int i = 0; i < 200000; ++i) lineas += "l\xC3\xADnea " + std::to_string(i) + "\n";
  const auto utf8 = carpeta.ruta() / "chat8.txt";
  std::ofstream(utf8, std::ios::binary) << lineas;
  const auto utf16 = carpeta.ruta() / "chat16.txt";
  {
    std::ofstream f(utf16, std::ios::binary);
    f << "\xFF\xFE";
    for (unsigned char c : std::string("l\xEDnea 199998\nl\xEDnea 199999")) f << static_cast<char>(c) << '\0';
  }
  const auto ultimas = LecturaTexto::leerArchivo(utf8.string(), 2);
  ASSERT_TRUE(ultimas);
  EXPECT_EQ(ultimas->texto, "l\xC3\xADnea 199998\nl\xC3\xADnea 199999");
  EXPECT_FALSE(ultimas->recortado) << "the lines shown are whole";
  const auto primeras = LecturaTexto::leerArchivo(utf8.string(), std::nullopt);
  ASSERT_TRUE(primeras);
  EXPECT_TRUE(primeras->recortado);
  EXPECT_EQ(primeras->texto, lineas.substr(0, primeras->texto.size()));
  std::string esperado = lineas;
  LecturaTexto::recortar(esperado, false);
  EXPECT_EQ(primeras->texto, esperado);
  // More lines asked for than fit: the newest characters, cut at the front.
  const auto muchas = LecturaTexto::leerArchivo(utf8.string(), 100000);
  ASSERT_TRUE(muchas);
  EXPECT_TRUE(muchas->recortado);
  EXPECT_TRUE(lineas.ends_with(muchas->texto + "\n"));
  const auto u16 = LecturaTexto::leerArchivo(utf16.string(), 6);
  ASSERT_TRUE(u16);
  EXPECT_EQ(u16->texto, "l\xC3\xADnea 199998\nl\xC3\xADnea 199999");
}

TEST(FuenteTexto, UnTextoEscritoMuyLargoArrancaRecortadoYAvisa) {
  std::string texto;
  for (int i = 0; texto.size() < (std::size_t{10} << 20); ++i) texto += "palabra " + std::to_string(i) + "\n";
  auto f = FuenteTexto::crear("texto", {{"texto", V::texto(texto)},
                                        {"fuente", V::texto("DejaVu Sans")},
                                        {"tamano_fuente", V::numero(20)}});
  EXPECT_EQ(f->aviso(), T("El texto tiene más de {0} caracteres: solo se muestran {0}.",
                          LecturaTexto::kMaximoCaracteres));
  EXPECT_EQ(f->textoMostrado().size(), LecturaTexto::kMaximoCaracteres);
  EXPECT_TRUE(f->imagenActual());
  f->establecerAjustes({{"texto", V::texto("corto")}});
  EXPECT_EQ(f->aviso(), std::nullopt);
}

class FuenteTextoArchivo : public ::testing::Test {
 protected:
  std::string escribir(const std::string& bytes) {
    std::ofstream(ruta_, std::ios::binary | std::ios::trunc) << bytes;
    return ruta_.string();
  }
  void esperar(const FuenteTexto& f) {
    pruebas::esperarQue([&] { return !f.revisando(); }, std::chrono::seconds(20));
    ASSERT_FALSE(f.revisando());
  }
  std::atomic<double> reloj_{100};
  pruebas::CarpetaTemporal carpeta_{"fuente-texto"};
  fs::path ruta_ = carpeta_.ruta() / "chat.txt";
};

TEST_F(FuenteTextoArchivo, ElArchivoSeReleeSoloCuandoCambiaSuFecha) {
  escribir("uno\ndos\n");
  auto f = FuenteTexto::crear("texto",
                              {{"desde_archivo", V::booleano(true)}, {"archivo_texto", V::texto(ruta_.string())},
                               {"fuente", V::texto("DejaVu Sans")}, {"tamano_fuente", V::numero(20)}},
                              [this] { return reloj_.load(); });
  EXPECT_EQ(f->textoMostrado(), "uno\ndos");
  const auto antes = f->imagenActual();
  ASSERT_TRUE(antes);
  const auto fecha = fs::last_write_time(ruta_);

  // Touched, same text: nothing redrawn.
  fs::last_write_time(ruta_, fecha + std::chrono::seconds(2));
  reloj_ = 102;
  f->imagenActual();
  esperar(*f);
  EXPECT_TRUE(f->imagenActual()->mismaQue(*antes));

  // New text, same date: not read.
  escribir("tres\n");
  fs::last_write_time(ruta_, fecha + std::chrono::seconds(2));
  reloj_ = 104;
  f->imagenActual();
  esperar(*f);
  EXPECT_EQ(f->textoMostrado(), "uno\ndos");

  // A new date: read and drawn; not asked for within a second, not looked at.
  fs::last_write_time(ruta_, fecha + std::chrono::seconds(4));
  reloj_ = 104.5;
  f->imagenActual();
  esperar(*f);
  EXPECT_EQ(f->textoMostrado(), "uno\ndos");
  reloj_ = 105.2;
  f->imagenActual();
  esperar(*f);
  EXPECT_EQ(f->textoMostrado(), "tres");
  EXPECT_FALSE(f->imagenActual()->mismaQue(*antes));
}

TEST_F(FuenteTextoArchivo, AvisosYTextoVacio) {
  auto f = CatalogoFuentes::crearFuente("texto", {{"desde_archivo", V::booleano(true)}});
  auto& t = static_cast<FuenteTexto&>(*f);
  EXPECT_EQ(t.aviso(), T("Elige un archivo de texto en Propiedades."));
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->tamanoNativo(), (Tamano{}));
  f->establecerAjustes({{"desde_archivo", V::booleano(true)}, {"archivo_texto", V::texto("/no/existe.txt")}});
  EXPECT_EQ(t.aviso(), T("No se encontró el archivo de texto «{0}».", "existe.txt"));
  escribir("hola");
  f->establecerAjustes({{"desde_archivo", V::booleano(true)}, {"archivo_texto", V::texto(ruta_.string())}});
  EXPECT_EQ(t.aviso(), std::nullopt);
  ASSERT_TRUE(f->imagenActual());
  EXPECT_GT(f->tamanoNativo().ancho, 0);
  f->establecerAjustes({{"texto", V::texto("")}});
  EXPECT_FALSE(f->imagenActual());
  EXPECT_EQ(f->tamanoNativo(), (Tamano{}));
}

}  // namespace
}  // namespace travia
