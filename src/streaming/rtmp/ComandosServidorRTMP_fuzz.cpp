// libFuzzer target: a server's bytes after the handshake, read the way the
// client reads them (bounded chunk reader, command values, their meaning at
// every step). Whatever arrives, what is held stays within the bounds, and a
// command the client answers keeps its meaning when written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "streaming/rtmp/ComandosServidorRTMP.h"

namespace {

using namespace travia;
using ComandosServidorRTMP::Etapa;

void comprobar(bool condicion) {
  if (!condicion) std::abort();
}

void interpretar(const std::vector<ValorAMF0>& valores) {
  for (Etapa e : {Etapa::conectandoApp, Etapa::creandoFlujo, Etapa::publicando, Etapa::cerrando, Etapa::otra}) {
    const auto r = ComandosServidorRTMP::interpretar(valores, e, 1, 4);
    // The same values written and read again mean the same: nothing depends on how they were encoded.
    comprobar(ComandosServidorRTMP::interpretar(LectorAMF0::decodificarTodo(CodificadorAMF0::codificar(valores)), e, 1,
                                                4) == r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return 0;
  // The first byte picks how the stream is split into receives, as TCP may split it.
  const std::size_t paso = 1 + datos[0] % 64;
  std::span<const std::uint8_t> resto(datos + 1, n - 1);
  auto lector = ComandosServidorRTMP::lector();
  while (!resto.empty()) {
    const std::size_t k = std::min(paso, resto.size());
    auto mensajes = lector.agregar(resto.first(k));
    resto = resto.subspan(k);
    if (!mensajes) return 0;
    comprobar(lector.bytesParciales() <= lector.limiteParcial);
    comprobar(lector.bufer.size() - lector.inicio <= ComandosServidorRTMP::largoMaximoMensaje + 65536 + 18);
    for (const auto& m : *mensajes) {
      comprobar(m.datos.size() <= ComandosServidorRTMP::largoMaximoMensaje);
      if (auto valores = ComandosServidorRTMP::valores(m)) interpretar(*valores);
    }
  }
  // The same bytes as one command's body, as a server could send them.
  interpretar(*ComandosServidorRTMP::valores({MensajeRTMP::tipoComandoAMF0, 0, 0, Bytes(datos, datos + n)}));
  return 0;
}
