/*
 * Decides whether a caller is on the sequence an object was bound to, and reports the breach if
 * not. A sequence is identified by the address of the current asio loop, by a marker for the main
 * queue, or by the thread id when there is neither. Both checks return early on success and share
 * contratoIncumplido(), which prints and may abort.
 */
#include "platform/queues/VerificadorSecuencia.h"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/clock/Hilo.h"
#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/FueraDePrincipal.h"
#include "platform/queues/NucleoAsio.h"

namespace travia::plataforma {
namespace {

// Stands for "the main queue" when its backend is not an asio loop (Qt).
const char kMarcaPrincipal = 0;

// Relaxed access is enough, as no other data is published through this flag.
std::atomic<bool> estrictos{false};

const void* colaActual() {
  if (const void* nucleo = detalle::NucleoAsio::actual()) return nucleo;
  if (ColaPrincipal::estaEnCola()) return &kMarcaPrincipal;
  return nullptr;
}

}  // namespace

bool VerificadorSecuencia::enSecuencia() const {
  const void* cola = colaActual();
  const auto hilo = std::this_thread::get_id();
  std::lock_guard bloqueo(mutex_);
  if (!vinculado_) {
    vinculado_ = true;
    cola_ = cola;
    hilo_ = hilo;
    return true;
  }
  // An object bound on a queue passes from whichever thread drives that queue. One bound outside a
  // queue has a null `cola_` and is tied to its thread.
  return cola_ != nullptr ? cola_ == cola : hilo_ == hilo;
}

void VerificadorSecuencia::desvincular() {
  std::lock_guard bloqueo(mutex_);
  // `hilo_` may keep its old value, since it is not read until the next use binds again.
  vinculado_ = false;
  cola_ = nullptr;
}

void establecerContratosEstrictos(bool valor) { estrictos.store(valor, std::memory_order_relaxed); }
bool contratosEstrictos() { return estrictos.load(std::memory_order_relaxed); }

namespace detalle {

void contratoIncumplido(std::atomic_flag& informado, const char* archivo, int linea, const char* detalle) {
  const bool abortar = contratosEstrictos();
  // Setting the flag atomically lets one of several racing threads print. In strict mode a flag
  // already set does not return, so the abort below is still reached.
  if (informado.test_and_set(std::memory_order_relaxed) && !abortar) return;
  fmt::print(stderr, "{}:{}: contrato de hilo incumplido: {}{}\n", archivo, linea, detalle,
             abortar ? "" : " (se informa una vez; el programa sigue)");
  if (abortar) std::abort();
}

void comprobarSecuencia(const VerificadorSecuencia& verificador, const char* nombre, const char* archivo, int linea,
                        std::atomic_flag& informado) {
  if (verificador.enSecuencia()) return;
  // Only the first breach of a place gets here with work to do: the text is made once.
  if (informado.test(std::memory_order_relaxed) && !contratosEstrictos()) return;
  const auto detalle = fmt::format("«{}» usado desde el hilo «{}», fuera de su secuencia", nombre, nombreHiloActual());
  contratoIncumplido(informado, archivo, linea, detalle.c_str());
}

void comprobarFueraDePrincipal(const char* nombre, const char* archivo, int linea, std::atomic_flag& informado) {
  if (!ColaPrincipal::estaEnCola()) return;
  // Avoids formatting text for a place already reported; contratoIncumplido() still makes the
  // final decision, as two threads can both pass this test.
  if (informado.test(std::memory_order_relaxed) && !contratosEstrictos()) return;
  const auto detalle = fmt::format("«{}» puede bloquear y se llamó en la cola principal", nombre);
  contratoIncumplido(informado, archivo, linea, detalle.c_str());
}

}  // namespace detalle
}  // namespace travia::plataforma
