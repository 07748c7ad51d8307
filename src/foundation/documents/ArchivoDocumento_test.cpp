#include "foundation/documents/ArchivoDocumento.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Catches a document that is no file (a named pipe blocked the start for good, without a word) and a save
// that writes into it or replaces it: each document, as a pipe and as a folder, loads as the defaults with a
// warning at once, and saving leaves it where and what it was.
TEST(DocumentoQueNoEsArchivo, SeCargaConLosValoresInicialesYNoSeGuardaEncima) {
  struct Documento {
    const char* nombre;
    std::function<bool()> cargarInicial;  // loads and compares with the defaults
    std::function<bool()> guardar;
  };
  const Documento documentos[] = {
      {"perfil.json", [] { return Perfil::cargar() == Perfil{}; },
       [] {
         Perfil p;
         p.general.duracionTransicionMs = 700;
         return p.guardar();
       }},
      {"escenas.json",
       [] {
         const auto c = Coleccion::cargar();  // the initial one has fresh ids
         return c.nombre == "Quelmara" && c.escenas.size() == 2 && c.fuentes.empty();
       },
       [] {
         Coleccion c = Coleccion::inicial();
         c.nombre = "Otra";
         return c.guardar();
       }},
  };
  struct Clase {
    const char* nombre;
    std::function<bool(const fs::path&)> crear;
    fs::file_type tipo;
  };
  const Clase clases[] = {
      {"tubería", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, fs::file_type::fifo},
      {"carpeta", [](const fs::path& p) { return fs::create_directory(p); }, fs::file_type::directory},
  };
  for (const auto& d : documentos) {
    for (const auto& k : clases) {
      SCOPED_TRACE(testing::Message() << d.nombre << " como " << k.nombre);
      pruebas::CarpetaTemporal tmp("travia-no-archivo");
      pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", tmp.ruta().string()}};
      const auto ruta = tmp.ruta() / d.nombre;
      ASSERT_TRUE(k.crear(ruta));
      tomarAvisosDocumentos();

      auto carga = std::async(std::launch::async, d.cargarInicial);
      if (carga.wait_for(10s) != std::future_status::ready) {
        // Lets the stuck reader go before failing, so the test ends.
        const int fd = ::open(ruta.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        FAIL() << "loading blocked on it";
      }
      EXPECT_TRUE(carga.get());
      const auto avisos = tomarAvisosDocumentos();
      ASSERT_EQ(avisos.size(), 1u);
      EXPECT_EQ(avisos[0],
                fmt::format("«{}» no es un archivo: se usan los valores iniciales y no se guardará encima.", d.nombre));

      EXPECT_FALSE(d.guardar());
      EXPECT_EQ(fs::symlink_status(ruta).type(), k.tipo) << "left in place, as it was";
      int entradas = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.ruta())) ++entradas;
      EXPECT_EQ(entradas, 1) << "nothing kept aside, no temporary file left behind";
      if (k.tipo == fs::file_type::directory) {
        EXPECT_TRUE(fs::is_empty(ruta)) << "nothing written into it";
      }
      EXPECT_TRUE(tomarAvisosDocumentos().empty());
    }
  }
}

}  // namespace
}  // namespace travia
