/*
 * Joins a NucleoAsio, which takes the tasks and timers, to a HiloCola, which runs it on a thread
 * from construction until detener. Public calls turn seconds into nanoseconds and pass the work on
 * to the core.
 */
#include "platform/queues/ColaSerie.h"

#include <algorithm>

#include "platform/clock/RelojHost.h"
#include "platform/queues/NucleoAsio.h"

namespace travia::plataforma {

ColaSerie::ColaSerie(std::string etiqueta)
    : nucleo_(std::make_shared<detalle::NucleoAsio>(std::move(etiqueta))),
      hilo_(std::make_unique<detalle::HiloCola>()) {
  hilo_->iniciar(nucleo_);
}

ColaSerie::~ColaSerie() { detener(); }

const std::string& ColaSerie::etiqueta() const { return nucleo_->etiqueta(); }

bool ColaSerie::async(Tarea tarea) const { return nucleo_->publicar(std::move(tarea)); }

bool ColaSerie::sync(Tarea tarea) const {
  // The first argument tells whether the caller is already on the queue, which decides between
  // running inline and posting and waiting.
  return detalle::NucleoAsio::ejecutarYEsperar(
      nucleo_->estaDentro(), [this](Tarea envuelta) { return nucleo_->publicar(std::move(envuelta)); }, tarea,
      nucleo_->etiqueta());
}

bool ColaSerie::despuesDe(double segundos, Tarea tarea) const {
  return nucleo_->publicarEn(ahoraNs() + nsDesdeSegundos(segundos), std::move(tarea));
}

TemporizadorRepetido ColaSerie::repetirCada(double periodo, Tarea tarea, double primeraEspera) const {
  // A zero or tiny period is raised to the minimum; the first wait is not.
  return nucleo_->repetir(std::max(nsDesdeSegundos(periodo), kPeriodoMinimoNs), nsDesdeSegundos(primeraEspera),
                          std::move(tarea));
}

bool ColaSerie::estaEnCola() const { return nucleo_->estaDentro(); }

Enviador ColaSerie::enviador() const {
  // Captures the shared core, not this, so the sender stays valid after the queue object is
  // destroyed.
  return [nucleo = nucleo_](Tarea tarea) { nucleo->publicar(std::move(tarea)); };
}

bool ColaSerie::detener(std::chrono::nanoseconds limite) { return hilo_->detener(*nucleo_, limite); }

}  // namespace travia::plataforma
