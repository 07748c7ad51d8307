// libFuzzer target: what a hostile server can send reaches the chunk reader
// and, inside commands and data, the AMF0 reader.
#include <cstddef>
#include <cstdint>

#include "streaming/rtmp/LectorChunksRTMP.h"
#include "streaming/rtmp/ValorAMF0.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return 0;
  // The first byte picks how the stream is split into receives, as TCP may split it.
  const std::size_t paso = 1 + datos[0] % 64;
  std::span<const std::uint8_t> resto(datos + 1, n - 1);
  travia::LectorChunksRTMP lector;
  while (!resto.empty()) {
    const std::size_t k = std::min(paso, resto.size());
    auto mensajes = lector.agregar(resto.first(k));
    resto = resto.subspan(k);
    if (!mensajes) break;
    for (const auto& m : *mensajes) {
      if (m.tipo == travia::MensajeRTMP::tipoComandoAMF0 || m.tipo == travia::MensajeRTMP::tipoDatosAMF0) {
        (void)travia::LectorAMF0::decodificarTodo(m.datos);
      }
    }
  }
  (void)travia::LectorAMF0::decodificarTodo(travia::Bytes(datos, datos + n));
  return 0;
}
