/*
 * Tests atomic writing and folder creation on real files, the user-dirs parser on plain strings,
 * and the XDG lookups against a replaced environment. Tests that touch the disk share a fixture
 * giving each its own folder, which lets them compare the full listing and notice leftovers. The
 * lookup test combines the parts: it writes its configuration with the functions tested earlier
 * and reads it back through the environment it has set.
 */
#include "platform/files/Archivos.h"

#include "platform/env/Entorno.h"
#include "testing/RecursosPrueba.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace travia::plataforma {
namespace {

namespace fs = std::filesystem;

// Names of everything in a folder, to catch a temporary left behind.
std::vector<std::string> contenidoDe(const fs::path& carpeta) {
  std::vector<std::string> nombres;
  for (const auto& entrada : fs::directory_iterator(carpeta)) nombres.push_back(entrada.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before being compared.
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

// Gives each test a fresh folder and deletes it with all its contents afterwards, so listings hold
// only what the test itself wrote.
class CarpetaTemporal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "travia-archivos-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    // Taken after mkdtemp, which has by now replaced the X's in place with the real name.
    raiz_ = plantilla;
  }
  void TearDown() override { fs::remove_all(raiz_); }
  fs::path raiz_;
};

// Covers three states of the target in turn: missing, replaced by larger content, and replaced by
// nothing. An empty write must leave an empty file, not the old bytes.
TEST_F(CarpetaTemporal, EscribirAtomicoReemplazaYConservaLosPermisos) {
  const fs::path ruta = raiz_ / "perfil.json";
  ASSERT_TRUE(escribirAtomico(ruta, "uno"));
  EXPECT_EQ(pruebas::leerArchivo(ruta), "uno");
  ::chmod(ruta.c_str(), 0640);
  const std::string grande(3 << 20, 'x');  // more than one write() may take
  ASSERT_TRUE(escribirAtomico(ruta, grande));
  EXPECT_EQ(pruebas::leerArchivo(ruta), grande);
  struct stat datos{};
  ASSERT_EQ(::stat(ruta.c_str(), &datos), 0);
  // 0640 differs from the 0600 a temporary starts with, so this fails if the old file's mode is
  // not carried over.
  EXPECT_EQ(datos.st_mode & 07777, 0640u);
  ASSERT_TRUE(escribirAtomico(ruta, ""));
  EXPECT_EQ(pruebas::leerArchivo(ruta), "");
  // Three writes went through three temporaries; only the target may remain.
  EXPECT_EQ(contenidoDe(raiz_), std::vector<std::string>{"perfil.json"});
}

TEST_F(CarpetaTemporal, SiFallaElRenombradoElArchivoViejoQuedaIntacto) {
  const fs::path ruta = raiz_ / "escenas.json";
  ASSERT_TRUE(escribirAtomico(ruta, "contenido viejo"));
  fs::path temporalVisto;
  // Stands in for the rename and moves nothing, so the failure comes at the last step, when the
  // new content is already complete in the temporary. It records that path for the checks below.
  auto resultado = escribirAtomico(ruta, "contenido nuevo", [&](const fs::path& desde, const fs::path&) {
    temporalVisto = desde;
    return ENOSPC;
  });
  ASSERT_FALSE(resultado);
  EXPECT_NE(resultado.error().find("escenas.json"), std::string::npos) << resultado.error();
  EXPECT_EQ(pruebas::leerArchivo(ruta), "contenido viejo");
  // The temporary sat beside the target (so the rename never crosses file
  // systems) and is gone.
  EXPECT_EQ(temporalVisto.parent_path(), raiz_);
  EXPECT_EQ(contenidoDe(raiz_), std::vector<std::string>{"escenas.json"});
}

TEST_F(CarpetaTemporal, CarpetasAnidadasYErroresClaros) {
  const fs::path anidada = raiz_ / "a" / "b" / "c";
  ASSERT_TRUE(crearCarpetas(anidada));
  EXPECT_TRUE(crearCarpetas(anidada)) << "an existing folder is not an error";
  ASSERT_TRUE(escribirAtomico(anidada / "d.json", "{}"));
  EXPECT_EQ(pruebas::leerArchivo(anidada / "d.json"), "{}");

  // A file where a folder should be.
  ASSERT_TRUE(escribirAtomico(raiz_ / "archivo", "x"));
  EXPECT_FALSE(crearCarpetas(raiz_ / "archivo"));
  // Here the file sits in the middle of the path rather than at its end, so the folder below it
  // cannot be created.
  EXPECT_FALSE(crearCarpetas(raiz_ / "archivo" / "hija"));
  // Writing into a folder that does not exist fails without creating anything.
  auto resultado = escribirAtomico(raiz_ / "no-existe" / "x.json", "x");
  // The temporary is created in the target's own folder, so a missing folder already fails at that
  // first step.
  ASSERT_FALSE(resultado);
  EXPECT_FALSE(fs::exists(raiz_ / "no-existe"));
}

TEST(CarpetaUsuario, LeeElArchivoDeCarpetasDelUsuario) {
  // One parser input with its expected path; nullopt means that the text must give no folder.
  struct Caso {
    const char* nombre;
    const char* texto;
    std::optional<fs::path> esperado;
  };
  const fs::path personal = "/home/ana";
  const Caso casos[] = {
      {"relativa a HOME", "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n", "/home/ana/Vídeos"},
      {"absoluta", "XDG_VIDEOS_DIR=\"/media/grabaciones\"", "/media/grabaciones"},
      {"entre otras y comentarios",
       "# XDG_VIDEOS_DIR=\"/comentada\"\nXDG_MUSIC_DIR=\"$HOME/Música\"\n  XDG_VIDEOS_DIR=\"$HOME/Clips\"\n",
       "/home/ana/Clips"},
      {"comillas escapadas", R"(XDG_VIDEOS_DIR="$HOME/Mis \"clips\"")", "/home/ana/Mis \"clips\""},
      {"la última gana", "XDG_VIDEOS_DIR=\"/uno\"\nXDG_VIDEOS_DIR=\"/dos\"\n", "/dos"},
      {"clave parecida", "XDG_VIDEOS_DIRS=\"/otra\"\n", std::nullopt},
      {"relativa", "XDG_VIDEOS_DIR=\"Videos\"\n", std::nullopt},
      {"$HOME sin barra no se expande", "XDG_VIDEOS_DIR=\"$HOMEVideos\"\n", std::nullopt},
      {"sin comilla de cierre", "XDG_VIDEOS_DIR=\"$HOME/Videos\n", std::nullopt},
      {"sin comillas", "XDG_VIDEOS_DIR=/media/x\n", std::nullopt},
      {"vacío", "", std::nullopt},
  };
  for (const auto& caso : casos) {
    // Adds the case's name to a failure message, as all cases share one assertion.
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(leerCarpetaUsuario(caso.texto, "XDG_VIDEOS_DIR", personal), caso.esperado);
  }
}

// Gives one test its own environment snapshot and puts the real one back.
class EntornoTemporal {
 public:
  // Starts from an empty environment, so variables set on the machine cannot influence the result.
  // The destructor restores the old one even when an ASSERT leaves the test early.
  EntornoTemporal() : previo_(Entorno::reemplazar({})) {}
  ~EntornoTemporal() { Entorno::reemplazar(std::move(previo_)); }
  // Edits a copy of the current snapshot and installs it whole. nullopt removes the variable,
  // which is not the same as setting it to an empty string.
  void fijar(const std::string& nombre, std::optional<std::string> valor) {
    auto mapa = Entorno::instantanea();
    if (valor) {
      mapa[nombre] = *valor;
    } else {
      mapa.erase(nombre);
    }
    Entorno::reemplazar(std::move(mapa));
  }

 private:
  Entorno::Mapa previo_;
};

TEST_F(CarpetaTemporal, CarpetasXdgSegunElEntorno) {
  EntornoTemporal entorno;
  // This folder does not exist yet: the lookups only build paths and do not require them to be
  // there.
  const fs::path personal = raiz_ / "ana";
  entorno.fijar("HOME", personal.string());
  entorno.fijar("XDG_DATA_HOME", std::nullopt);
  entorno.fijar("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(carpetaDatosUsuario(), personal / ".local/share");
  // There is no user-dirs.dirs to open at this point, so the fixed default answers.
  EXPECT_EQ(carpetaVideosUsuario(), personal / "Videos");

  entorno.fijar("XDG_DATA_HOME", (raiz_ / "datos").string());
  EXPECT_EQ(carpetaDatosUsuario(), raiz_ / "datos");
  entorno.fijar("XDG_DATA_HOME", "relativa/datos");  // ignored, as the base-directory rules say
  EXPECT_EQ(carpetaDatosUsuario(), personal / ".local/share");

  // The videos folder from the user's own config folder.
  ASSERT_TRUE(crearCarpetas(personal / ".config"));
  ASSERT_TRUE(escribirAtomico(personal / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n"));
  EXPECT_EQ(carpetaVideosUsuario(), personal / "Vídeos");
  // ... or from $XDG_CONFIG_HOME when it is set.
  ASSERT_TRUE(crearCarpetas(raiz_ / "config"));
  ASSERT_TRUE(escribirAtomico(raiz_ / "config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"/srv/clips\"\n"));
  entorno.fijar("XDG_CONFIG_HOME", (raiz_ / "config").string());
  // The file under ~/.config still names Vídeos, so this also shows that XDG_CONFIG_HOME takes
  // precedence over it.
  EXPECT_EQ(carpetaVideosUsuario(), fs::path("/srv/clips"));
}

}  // namespace
}  // namespace travia::plataforma
