// Decodes a clip to BGRA the way the media source feeds the compositor
// (reader, decoder threads, conversion into pooled buffers) and prints the
// pictures decoded. bench/compare-reproductor runs it beside ffmpeg decoding
// the same clip to raw BGRA and compares the CPU time of both.
//
// Usage: travia_bench_reproductor <clip> [bgra|nv12]

#include <cstdio>
#include <cstring>

#include "platform/player/LectorMedios.h"

int main(int argc, char** argv) {
  using namespace travia::plataforma;
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s <clip> [bgra|nv12]\n", argv[0]);
    return 2;
  }
  const FormatoCuadro formato =
      argc > 2 && std::strcmp(argv[2], "nv12") == 0 ? FormatoCuadro::nv12 : FormatoCuadro::bgra;
  auto lector = LectorMedios::abrir(OrigenMedios{argv[1], true, {}, 15});
  if (!lector) {
    std::fprintf(stderr, "no se pudo abrir: %s\n", lector.error().detalle.c_str());
    return 1;
  }
  long cuadros = 0;
  while (true) {
    auto c = (*lector)->siguienteCuadro(formato);
    if (!c) {
      std::fprintf(stderr, "error: %s\n", c.error().detalle.c_str());
      return 1;
    }
    if (!*c) break;
    ++cuadros;
  }
  std::printf("%ld\n", cuadros);
  return 0;
}
