#pragma once

#include <initializer_list>

#include "streaming/rtmp/MensajeRTMP.h"

namespace travia::pruebas {

// The parts one after another: the expected bytes of a wire format written piece by piece.
// Thread: any thread.
inline Bytes concat(std::initializer_list<Bytes> partes) {
  Bytes r;
  for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
  return r;
}

}  // namespace travia::pruebas
