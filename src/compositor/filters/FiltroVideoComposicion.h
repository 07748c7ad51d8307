#pragma once

#include <optional>
#include <string>

#include "compositor/AjustesComposicion.h"
#include "compositor/ContextoRenderComposicion.h"
#include "compositor/MotorGraficoComposicion.h"
#include "platform/image/Imagen.h"

namespace travia {

// A video effect attached to a source or to a scene item. It builds a picture
// recipe from its input and never fails outward: whatever it lacks, it gives
// its input back. Make one with ConAjustesComposicion::crear<F>().
// Thread: configured inside Compositor::modificar, applied on a render
// thread, both under cerrojoComposicion, so an instance needs no lock.
class FiltroVideoComposicion : public ConAjustesComposicion {
 public:
  FiltroVideoComposicion() = default;

  bool activo = true;

  // The input's extent starts at (0, 0).
  virtual plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto);
  // What the operator is to be told about the filter's last settings (a file
  // it could not read), translated; none when all is well.
  virtual std::optional<std::string> aviso() const { return std::nullopt; }
};

template <class Derivada>
using FiltroDeTipo = DeTipoComposicion<Derivada, FiltroVideoComposicion>;

}  // namespace travia
