/*
 * Checks the image decoder against files made on the spot: damaged and oversized headers, a PNG,
 * animated GIFs, a rotated JPEG and a HEIC photo. Test images come from ffmpeg, heif-enc or
 * hand-built bytes, written to the fixture's temporary folder. Tests then decode them and compare
 * size, delays or single pixels, exactly where the coding is lossless and with a margin where it
 * is lossy.
 */
#include "platform/draw/DecodificadorImagen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ArchivosImagenPrueba.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia::plataforma {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh fixture, and so its own folder; file names need to be unique only within
// one test.
class DecodificadorImagenTest : public ::testing::Test {
 protected:
  std::string escribir(const std::string& nombre, const std::string& bytes) {
    const auto ruta = carpeta_.ruta() / nombre;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anyone reads the path.
    std::ofstream(ruta, std::ios::binary) << bytes;
    return ruta.string();
  }
  std::string png(const std::string& nombre, const std::string& fuente) {
    // `fuente` is an ffmpeg lavfi source, of which one frame is kept. A failed run is recorded as
    // a test failure and yields an empty path, so the test goes on to fail at its next step.
    auto r = pruebas::generarMedio(carpeta_.ruta(), nombre, {"-f", "lavfi", "-i", fuente, "-frames:v", "1"});
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{}).string();
  }
  // B, G, R, A at (x, fila), row 0 at the top.
  static std::array<int, 4> pixel(const BufferPixeles& b, int x, int fila) {
    // Rows are found through the buffer's own stride, which need not equal width × 4.
    const auto* p = b.plano(0) + b.paso(0) * static_cast<std::size_t>(fila) + 4 * static_cast<std::size_t>(x);
    return {p[0], p[1], p[2], p[3]};
  }
  // The one still frame decoded, when it is there and of this size.
  static const BufferPixeles* unaFija(const std::expected<CuadrosImagen, FalloImagen>& r, int ancho, int alto) {
    // A mismatch is recorded here and null returned, so callers must assert non-null before use.
    // The pointer looks into `r`, which has to outlive it.
    if (!r.has_value() || r->cuadros.size() != 1) {
      ADD_FAILURE() << "one frame expected";
      return nullptr;
    }
    EXPECT_LT(r->retardos[0], 0) << "a still image states no delay";
    const auto& b = *r->cuadros[0];
    if (b.ancho() != ancho || b.alto() != alto) {
      ADD_FAILURE() << b.ancho() << "x" << b.alto();
      return nullptr;
    }
    return &b;
  }
  // Lossy encoders and scaling leave some margin around pure red and blue.
  static void esRojoYAzul(const std::array<int, 4>& rojo, const std::array<int, 4>& azul) {
    EXPECT_GT(rojo[2], 200);
    EXPECT_LT(rojo[0], 60);
    EXPECT_GT(azul[0], 200);
    EXPECT_LT(azul[2], 60);
  }
  // Gives the program's exit code, or -1 when there is no result to read it from, so comparing
  // with 0 covers both kinds of failure.
  static int ejecutar(std::vector<std::string> argumentos) {
    pruebas::OpcionesProceso o;
    o.argumentos = std::move(argumentos);
    const auto r = pruebas::ejecutarProceso(std::move(o), std::chrono::seconds(60));
    return r ? r->codigo : -1;
  }
  pruebas::CarpetaTemporal carpeta_{"imagen"};
};

TEST_F(DecodificadorImagenTest, EntradasMalasSeRechazanSinReservarLoAnunciado) {
  const std::string bueno = png("bueno.png", "testsrc=size=64x48");
  const auto malos = pruebas::archivosImagenMalos(carpeta_.ruta(), bueno);
  struct Caso {
    std::string ruta;
    FalloImagen fallo;
  };
  // The order of `malos` is fixed by its helper, and each entry is paired with the one error it
  // must give. The oversized header stays at index 3, because the size-only check below reads
  // casos[3].
  const std::vector<Caso> casos{
      {malos[0].string(), FalloImagen::noSeAbre},
      {malos[1].string(), FalloImagen::noSeAbre},
      {malos[2].string(), FalloImagen::sinCuadros},
      {malos[3].string(), FalloImagen::demasiadoGrande},
      // Within a side but beyond the bytes: 16000 × 9000 × 4 > 512 MiB.
      {escribir("pesado.png", pruebas::cabeceraPNG(16000, 9000)), FalloImagen::demasiadoGrande},
      {malos[4].string(), FalloImagen::noSeAbre},
  };
  for (const auto& c : casos) {
    const auto r = decodificarImagen(c.ruta, 2000);
    ASSERT_FALSE(r.has_value()) << c.ruta;
    EXPECT_EQ(r.error(), c.fallo) << c.ruta;
  }
  // The size query must refuse by the same limits as the full decoding, and still accept the good
  // file.
  EXPECT_EQ(leerTamanoImagen(casos[3].ruta).error(), FalloImagen::demasiadoGrande);
  EXPECT_EQ(leerTamanoImagen(bueno), (TamanoPixeles{64, 48}));
}

// The reference is ffmpeg's own decoding of the same file into BGRA bytes.
TEST_F(DecodificadorImagenTest, LosPixelesCoincidenConOtroDecodificador) {
  const std::string ruta = png("patron.png", "testsrc=size=64x48");
  const auto crudo = carpeta_.ruta() / "patron.bgra";
  ASSERT_EQ(ejecutar({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", ruta, "-f", "rawvideo",
                                      "-pix_fmt", "bgra", crudo.string()}),
            0);
  std::ifstream e(crudo, std::ios::binary);
  const std::string ref(std::istreambuf_iterator<char>(e), {});
  // 64 × 48 × 4 = 12288 bytes: the raw reference has no row padding, which the index below relies
  // on. Pixel (1, 2) starts at byte (2 × 64 + 1) × 4 = 516.
  ASSERT_EQ(ref.size(), 64u * 48u * 4u);

  const auto r = decodificarImagen(ruta, 2000);
  const auto* fija = unaFija(r, 64, 48);
  ASSERT_NE(fija, nullptr);
  const auto& b = *fija;
  for (int fila = 0; fila < 48; ++fila)
    for (int x = 0; x < 64; ++x) {
      const auto* q = reinterpret_cast<const unsigned char*>(ref.data()) + (fila * 64 + x) * 4;
      ASSERT_EQ(pixel(b, x, fila), (std::array<int, 4>{q[0], q[1], q[2], q[3]})) << x << "," << fila;
    }
}

TEST_F(DecodificadorImagenTest, CuadrosYRetardosDeUnGIF) {
  // Each pair is a delay in hundredths of a second and a flag that makes the frame blue instead of
  // red; 5 and 12 come back as 0.05 and 0.12.
  const auto ruta = escribir("a.gif", pruebas::gifAnimado({{0, false}, {1, true}, {5, false}, {12, true}}));
  const auto r = decodificarImagen(ruta, 2000);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->cuadros.size(), 4u);
  // Qt's GIF reader already shows the 0 and 0.01 s delays for 0.1 s.
  EXPECT_EQ(r->retardos, (std::vector<double>{0.1, 0.1, 0.05, 0.12}));
  EXPECT_EQ(pixel(*r->cuadros[0], 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*r->cuadros[1], 0, 0), (std::array<int, 4>{255, 0, 0, 255}));

  // With 5000 frames in the file, the caller's limit of 2000 decides the count.
  std::vector<pruebas::CuadroGIF> muchos(5000, {4, false});
  const auto largo = decodificarImagen(escribir("largo.gif", pruebas::gifAnimado(muchos)), 2000);
  ASSERT_TRUE(largo.has_value());
  EXPECT_EQ(largo->cuadros.size(), 2000u);
}

// Stored 16 x 8, left half red, with orientation 6 (turn a quarter clockwise
// to view): upright it is 8 x 16, red on top.
TEST_F(DecodificadorImagenTest, LaOrientacionGuardadaSeEndereza) {
  auto jpeg = pruebas::generarMedio(carpeta_.ruta(), "llano.jpg",
                                    {"-f", "lavfi", "-i",
                                     "color=c=red:size=16x8,drawbox=x=8:y=0:w=8:h=8:color=blue:t=fill",
                                     "-frames:v", "1", "-q:v", "1"});
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
  std::ifstream e(*jpeg, std::ios::binary);
  const std::string llano(std::istreambuf_iterator<char>(e), {});
  // Same picture bytes as the plain file plus the orientation, so the swapped size below can only
  // come from that tag.
  const auto ruta = escribir("girada.jpg", pruebas::conOrientacionExif(llano, 6));

  EXPECT_EQ(leerTamanoImagen(jpeg->string()), (TamanoPixeles{16, 8}));
  EXPECT_EQ(leerTamanoImagen(ruta), (TamanoPixeles{8, 16}));
  const auto r = decodificarImagen(ruta, 2000);
  ASSERT_TRUE(r.has_value());
  const auto& b = *r->cuadros[0];
  ASSERT_EQ(b.ancho(), 8);
  ASSERT_EQ(b.alto(), 16);
  // Red and blue meet at row 8; rows 2 and 13 keep clear of the edge, where JPEG blends the
  // colours.
  esRojoYAzul(pixel(b, 4, 2), pixel(b, 4, 13));
}

// A phone photo: HEIC, read through libheif. Left half red, right half blue,
// encoded lossily, so the colours are judged with a margin.
TEST_F(DecodificadorImagenTest, UnaFotoHEICSeLee) {
  const std::string llano = png("llano.png", "color=c=red:size=64x48,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill");
  const auto heic = (carpeta_.ruta() / "foto.heic").string();
  ASSERT_EQ(ejecutar({"heif-enc", "-q", "90", "-o", heic, llano}), 0);

  EXPECT_EQ(leerTamanoImagen(heic), (TamanoPixeles{64, 48}));
  // HEIC files take the decoder's LectorHEIF branch and never reach the Qt reader, so size, delay
  // and colours are checked again here.
  const auto r = decodificarImagen(heic, 2000);
  const auto* fija = unaFija(r, 64, 48);
  ASSERT_NE(fija, nullptr);
  const auto& b = *fija;
  // The colours meet at x = 32, so 10 and 54 lie well inside each half.
  esRojoYAzul(pixel(b, 10, 24), pixel(b, 54, 24));
  EXPECT_EQ(pixel(b, 10, 24)[3], 255);

  // A HEIC that is cut short is refused like any broken image.
  std::ifstream e(heic, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(e), {});
  // Half the file may still be recognised as HEIC, so only the refusal is asserted and not which
  // error it gives.
  const auto roto = escribir("rota.heic", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(decodificarImagen(roto, 2000).has_value());
}

}  // namespace
}  // namespace travia::plataforma
