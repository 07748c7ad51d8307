// libFuzzer target: any bytes an operator's data folder may hold, as
// perfil.json and as escenas.json, go through the loaders exactly as at start
// (read, parse, decode, repair, mark unreadable). The loaders never fail, so a
// crash, a sanitizer report or a hang is the finding.
// scripts/fuzz documentos builds it, seeds it with the documents the program
// itself writes and runs it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/documents/ArchivoDocumento.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"

namespace {

void escribir(const std::filesystem::path& ruta, const std::uint8_t* datos, std::size_t largo) {
  if (FILE* f = std::fopen(ruta.c_str(), "wb")) {
    std::fwrite(datos, 1, largo, f);
    std::fclose(f);
  }
}

}  // namespace

// With TRAVIA_FUZZ_SEMILLAS set: writes the default documents into that folder and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* semillas = std::getenv("TRAVIA_FUZZ_SEMILLAS")) {
    ::setenv("TRAVIA_DATOS", semillas, 1);
    travia::Perfil{}.guardar();
    travia::Coleccion::inicial().guardar();
    std::exit(0);
  }
  // Never the operator's own folder: a temporary one, gone when the run ends.
  static const auto carpeta =
      std::filesystem::temp_directory_path() / ("travia-fuzz-documentos-" + std::to_string(::getpid()));
  std::filesystem::create_directories(carpeta);
  ::setenv("TRAVIA_DATOS", carpeta.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(carpeta, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const auto carpeta = travia::Perfil::carpeta();
  escribir(carpeta / "perfil.json", datos, largo);
  escribir(carpeta / "escenas.json", datos, largo);
  (void)travia::Perfil::cargar();
  (void)travia::Coleccion::cargar();
  // The warnings about unreadable files would pile up over a long run.
  (void)travia::tomarAvisosDocumentos();
  return 0;
}
