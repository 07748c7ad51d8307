#include "platform/queues/VerificadorSecuencia.h"

#include <fmt/core.h>

#include <cstdlib>

#include "platform/clock/Hilo.h"
#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/FueraDePrincipal.h"
#include "platform/queues/NucleoAsio.h"

namespace travia::plataforma {
namespace {

// Stands for "the main queue" when its backend is not an asio loop (Qt).
const char kMarcaPrincipal = 0;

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
  return cola_ != nullptr ? cola_ == cola : hilo_ == hilo;
}

void VerificadorSecuencia::desvincular() {
  std::lock_guard bloqueo(mutex_);
  vinculado_ = false;
  cola_ = nullptr;
}

namespace detalle {

void comprobarSecuencia(const VerificadorSecuencia& verificador, const char* nombre, const char* archivo, int linea) {
  if (verificador.enSecuencia()) return;
  fmt::print(stderr, "{}:{}: contrato de hilo incumplido: «{}» usado desde el hilo «{}», fuera de su secuencia\n",
             archivo, linea, nombre, nombreHiloActual());
  std::abort();
}

void comprobarFueraDePrincipal(const char* nombre, const char* archivo, int linea) {
  if (!ColaPrincipal::estaEnCola()) return;
  fmt::print(stderr, "{}:{}: contrato de hilo incumplido: «{}» puede bloquear y se llamó en la cola principal\n",
             archivo, linea, nombre);
  std::abort();
}

}  // namespace detalle
}  // namespace travia::plataforma
