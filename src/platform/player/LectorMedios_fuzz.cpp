// libFuzzer target for the media reader's open and read path: each input is
// written to a file and opened, probed, demuxed and decoded as a local media
// file would be (pictures to both output formats, sound to float planes).
// scripts/fuzz reproductor builds it with its seeds and runs it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/player/LectorMedios.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace travia::plataforma;
  static const std::string ruta = "/tmp/travia-fuzz-lector-" + std::to_string(::getpid());
  if (FILE* f = std::fopen(ruta.c_str(), "wb")) {
    std::fwrite(datos, 1, largo, f);
    std::fclose(f);
  } else {
    return 0;
  }
  auto lector = LectorMedios::abrir(OrigenMedios{ruta, true, {}, 15});
  if (!lector) return 0;
  int paquetes = 0;
  while (paquetes++ < 200) {
    auto p = (*lector)->leerPaquete();
    if (!p || !*p) break;
    (*lector)->enviar(**p);
    while ((*lector)->recibirCuadro(paquetes % 2 ? FormatoCuadro::bgra : FormatoCuadro::nv12)) {
    }
    while ((*lector)->recibirAudio()) {
    }
  }
  (*lector)->enviarFin(true);
  (*lector)->enviarFin(false);
  while ((*lector)->recibirCuadro(FormatoCuadro::bgra)) {
  }
  while ((*lector)->recibirAudio()) {
  }
  (*lector)->buscar(0.5);
  return 0;
}
