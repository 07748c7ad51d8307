// libFuzzer target: whatever bytes a recording's file holds after a crash or on a damaged disk reach the
// finishing of the file, and the reading of how much picture it keeps. A file it refuses stays byte for byte as it was;
// one it changes has boxes that reach its end exactly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/recording/AplanadoMP4.h"
#include "output/recording/CajasMP4.h"
#include "platform/files/Descriptor.h"

namespace {

std::vector<std::uint8_t> leer(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  using namespace travia;
  static const std::filesystem::path ruta =
      std::filesystem::temp_directory_path() / ("travia-fuzz-cajas-" + std::to_string(::getpid()) + ".mp4");
  const std::vector<std::uint8_t> antes(datos, datos + n);
  {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(datos), static_cast<std::streamsize>(n));
  }
  // A cut recording is told by the seconds read from these same bytes: a time, or a refusal.
  if (const auto segundos = EdicionMP4::segundosVideo(ruta); segundos && !(*segundos >= 0)) std::abort();
  const auto r = EdicionMP4::aplanar(ruta, EdicionMP4::AjusteAudio{2048, 0, 48000});
  const auto despues = leer(ruta);
  if (despues == antes) return 0;
  if (!r) std::abort();  // refused, yet changed
  auto archivo = plataforma::Descriptor::abrir(ruta, 0);
  if (!archivo) std::abort();
  const auto lista = EdicionMP4::cajasArchivo(archivo->fd(), despues.size());
  if (!lista || !EdicionMP4::cubreArchivo(*lista, despues.size())) std::abort();
  return 0;
}
