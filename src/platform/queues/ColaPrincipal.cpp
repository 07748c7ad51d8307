/*
 * Sends main-queue work to whichever backend is installed at the moment of each call. The static
 * calls look the backend up under one process-wide mutex, then use their own shared_ptr to it once
 * the lock is released. Repeating timers are built on the backend's one-shot delay: each run
 * computes the next due time and posts itself again. BucleAsioPrincipal, the default backend,
 * leaves its task handling to a NucleoAsio and its thread to a HiloCola.
 */
#include "platform/queues/ColaPrincipal.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

#include "platform/clock/RelojHost.h"
#include "platform/queues/NucleoAsio.h"

namespace travia::plataforma {
namespace {

const std::string kEtiquetaPrincipal = "principal";

struct Instalado {
  std::mutex mutex;
  std::shared_ptr<BackendColaPrincipal> backend;
};

// Never destroyed: threads still winding down when the process ends (an RTMP
// client finishing its close) post here until the very end, so the installed
// backend and its lock must outlive the exit-time destructors.
Instalado& instalado() {
  static auto* const i = new Instalado;
  return *i;
}

// The loop is created and started under the lock, so two threads making the first call at once
// share one loop. The returned copy keeps the backend alive for the caller even if instalar
// replaces it meanwhile.
std::shared_ptr<BackendColaPrincipal> backendActual() {
  auto& i = instalado();
  std::lock_guard bloqueo(i.mutex);
  if (!i.backend) {
    auto bucle = std::make_shared<BucleAsioPrincipal>();
    bucle->iniciarHilo();
    i.backend = std::move(bucle);
  }
  return i.backend;
}

// A repeating timer built from one-shot delays, so it works on any backend,
// including one that only knows how to post. It follows whichever backend is
// installed when it re-arms.
class TemporizadorPrincipal final : public detalle::EstadoTemporizador,
                                    public std::enable_shared_from_this<TemporizadorPrincipal> {
 public:
  TemporizadorPrincipal(std::uint64_t periodoNs, Tarea tarea) : periodoNs_(periodoNs), tarea_(std::move(tarea)) {}

  // Separate from the constructor because programar uses weak_from_this, which is still empty
  // until make_shared has finished.
  void armar(std::uint64_t instanteNs) {
    siguienteNs_ = instanteNs;
    programar();
  }
  void cancelar() override { activo_.store(false); }
  bool activo() const override { return activo_.load(); }

 private:
  void programar() {
    const std::uint64_t ahora = ahoraNs();
    // The comparison guards the unsigned subtraction: a due time already past gives a wait of 0
    // instead of wrapping to a huge one.
    const std::uint64_t espera = siguienteNs_ > ahora ? siguienteNs_ - ahora : 0;
    // The weak capture means a pending delay does not keep the timer alive; once its last owner
    // lets go, the callback finds nothing and the chain ends.
    const bool aceptado = backendActual()->despuesDe(espera, [debil = weak_from_this()] {
      if (auto yo = debil.lock()) yo->alVencer();
    });
    if (!aceptado) activo_.store(false);
  }

  void alVencer() {
    if (!activo_.load()) return;
    detalle::NucleoAsio::ejecutarProtegida(tarea_, kEtiquetaPrincipal);
    // Checked again because the task may have cancelled its own timer; re-arming would then be
    // wasted.
    if (!activo_.load()) return;
    siguienteNs_ += periodoNs_;
    const std::uint64_t ahora = ahoraNs();
    // Skips missed ticks but keeps the original phase. With a period of 10, a next due time of 110
    // and a clock at 137, it adds (27 / 10 + 1) * 10 = 30 and gives 140. The division needs a
    // period above zero, which repetirCada ensures with its minimum.
    if (siguienteNs_ <= ahora) siguienteNs_ += ((ahora - siguienteNs_) / periodoNs_ + 1) * periodoNs_;
    programar();
  }

  std::uint64_t periodoNs_;
  // Not atomic: armar sets it before the first post, and after that only alVencer changes it, with
  // a single delay pending at a time. activo_ is atomic because cancelar may come from another
  // thread.
  std::uint64_t siguienteNs_ = 0;
  Tarea tarea_;
  std::atomic<bool> activo_{true};
};

}  // namespace

std::shared_ptr<BackendColaPrincipal> ColaPrincipal::instalar(std::shared_ptr<BackendColaPrincipal> backend) {
  auto& i = instalado();
  std::lock_guard bloqueo(i.mutex);
  // The swap leaves the old backend in the parameter, so it is handed back rather than destroyed
  // under the lock. Installing null makes the next post start a fresh default loop.
  std::swap(i.backend, backend);
  return backend;
}

bool ColaPrincipal::async(Tarea tarea) { return backendActual()->async(std::move(tarea)); }

bool ColaPrincipal::sync(Tarea tarea) {
  return detalle::NucleoAsio::ejecutarYEsperar(
      estaEnCola(), [](Tarea envuelta) { return ColaPrincipal::async(std::move(envuelta)); }, tarea,
      kEtiquetaPrincipal);
}

bool ColaPrincipal::despuesDe(double segundos, Tarea tarea) {
  return backendActual()->despuesDe(nsDesdeSegundos(segundos), std::move(tarea));
}

TemporizadorRepetido ColaPrincipal::repetirCada(double periodo, Tarea tarea, double primeraEspera) {
  auto temporizador =
      std::make_shared<TemporizadorPrincipal>(std::max(nsDesdeSegundos(periodo), kPeriodoMinimoNs), std::move(tarea));
  temporizador->armar(ahoraNs() + nsDesdeSegundos(primeraEspera));
  return TemporizadorRepetido(std::move(temporizador));
}

// Reads the slot directly instead of through backendActual, so merely asking does not start a
// loop; with no backend the answer is false.
bool ColaPrincipal::estaEnCola() {
  std::shared_ptr<BackendColaPrincipal> backend;
  {
    auto& i = instalado();
    std::lock_guard bloqueo(i.mutex);
    backend = i.backend;
  }
  return backend && backend->estaEnCola();
}

Enviador ColaPrincipal::enviador() {
  // Holds no backend, so a sender kept for long posts to the one installed when it is called.
  return [](Tarea tarea) { ColaPrincipal::async(std::move(tarea)); };
}

BucleAsioPrincipal::BucleAsioPrincipal()
    : nucleo_(std::make_shared<detalle::NucleoAsio>(kEtiquetaPrincipal)),
      hilo_(std::make_unique<detalle::HiloCola>()) {}

BucleAsioPrincipal::~BucleAsioPrincipal() { detener(); }

bool BucleAsioPrincipal::async(Tarea tarea) { return nucleo_->publicar(std::move(tarea)); }

bool BucleAsioPrincipal::despuesDe(std::uint64_t esperaNs, Tarea tarea) {
  return nucleo_->publicarEn(ahoraNs() + esperaNs, std::move(tarea));
}

bool BucleAsioPrincipal::estaEnCola() const { return nucleo_->estaDentro(); }

std::size_t BucleAsioPrincipal::procesarPendientes() { return nucleo_->procesarPendientes(); }

bool BucleAsioPrincipal::procesarHasta(const std::function<bool()>& condicion, std::chrono::nanoseconds limite) {
  // Short slices, so a condition set by another thread without posting here is
  // still seen soon.
  constexpr std::uint64_t kTramoNs = 2'000'000;
  // A negative limit counts as zero: the condition is still checked once, but no task is run.
  const std::uint64_t fin = ahoraNs() + static_cast<std::uint64_t>(std::max<std::int64_t>(limite.count(), 0));
  while (!condicion()) {
    const std::uint64_t ahora = ahoraNs();
    if (ahora >= fin) return false;
    // Zero tasks may just mean the slice ran out, so only a stopped core ends the wait early. A 5
    // ms limit with nothing to run is spent in slices of about 2, 2 and 1 ms.
    if (nucleo_->procesarUnoHasta(std::min(fin, ahora + kTramoNs)) == 0 && nucleo_->detenido()) {
      return condicion();
    }
  }
  return true;
}

void BucleAsioPrincipal::iniciarHilo() { hilo_->iniciar(nucleo_); }

bool BucleAsioPrincipal::detener(std::chrono::nanoseconds limite) { return hilo_->detener(*nucleo_, limite); }

}  // namespace travia::plataforma
