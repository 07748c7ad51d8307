#pragma once

#include <optional>

#include "compositor/AjustesComposicion.h"
#include "compositor/ContextoRenderComposicion.h"
#include "compositor/MotorGraficoComposicion.h"
#include "platform/image/Imagen.h"

namespace travia {

// Mixes an outgoing and an incoming picture for a progress. A canvas uses one
// for a change of program scene, a scene item for showing or hiding. Make one
// with ConAjustesComposicion::crear<T>().
// Thread: comenzar on the thread that starts it, mezclar on a render thread,
// terminar on either; always under cerrojoComposicion, so no lock of its own.
class TransicionRender : public ConAjustesComposicion {
 public:
  TransicionRender() = default;

  // A length of its own that replaces the requested one.
  virtual std::optional<double> duracionPropia() const { return std::nullopt; }
  // Where the picture stops showing mostly the outgoing scene, 0…1.
  virtual double puntoCambio() const { return 0.5; }
  // A cut: the canvas switches at once and never calls comenzar or mezclar.
  virtual bool esInstantanea() const { return false; }
  virtual void comenzar(double /*tiempo*/) {}
  virtual void terminar() {}
  // `a` outgoing, `b` incoming, both at canvas size; progreso ≥ 0.
  virtual plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                                     ContextoRenderComposicion& contexto);
};

template <class Derivada>
using TransicionDeTipo = DeTipoComposicion<Derivada, TransicionRender>;

}  // namespace travia
