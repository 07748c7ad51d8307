#include "platform/env/SenalesTerminar.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace travia::plataforma {
namespace {

sigset_t senales() {
  sigset_t conjunto;
  sigemptyset(&conjunto);
  sigaddset(&conjunto, SIGINT);
  sigaddset(&conjunto, SIGTERM);
  return conjunto;
}

using Reloj = std::chrono::steady_clock;

// The latest moment granted for the end, in the steady clock's ticks: set by extensions asked for before or
// after the request and by the request itself, and only ever moved later, so a request that comes while a
// long step of the end runs does not cut it short. Never destroyed: the watching thread reads it while the
// program's static objects are torn down at exit.
std::atomic<std::int64_t>& limite() {
  static auto* valor = new std::atomic<std::int64_t>(INT64_MIN);
  return *valor;
}

std::int64_t desdeAhora(std::chrono::milliseconds plazo) { return (Reloj::now() + plazo).time_since_epoch().count(); }

void alargarHasta(std::int64_t nuevo) {
  auto actual = limite().load();
  while (actual < nuevo && !limite().compare_exchange_weak(actual, nuevo)) {}
}

// The time each reservation held now asks for. Never destroyed, as limite().
struct Reservas {
  std::mutex cerrojo;
  std::multiset<std::chrono::milliseconds> plazos;
};
Reservas& reservas() {
  static auto* valor = new Reservas;
  return *valor;
}

std::chrono::milliseconds mayorReserva() {
  auto& r = reservas();
  std::lock_guard guardia(r.cerrojo);
  return r.plazos.empty() ? std::chrono::milliseconds(0) : *r.plazos.rbegin();
}

}  // namespace

ReservaPlazoTerminar::ReservaPlazoTerminar(std::chrono::milliseconds plazo) : plazo_(plazo) {
  auto& r = reservas();
  std::lock_guard guardia(r.cerrojo);
  r.plazos.insert(plazo_);
}

ReservaPlazoTerminar::~ReservaPlazoTerminar() {
  auto& r = reservas();
  std::lock_guard guardia(r.cerrojo);
  r.plazos.erase(r.plazos.find(plazo_));
}

void bloquearSenalesTerminar() {
  const sigset_t conjunto = senales();
  pthread_sigmask(SIG_BLOCK, &conjunto, nullptr);
}

int esperarSenalTerminar() {
  const sigset_t conjunto = senales();
  int senal = 0;
  while (sigwait(&conjunto, &senal) != 0) {
  }
  return senal;
}

void vigilarSenalesTerminar(std::function<void(int)> alPedir, std::chrono::milliseconds plazo,
                            std::function<void()> alVencer) {
  std::thread([alPedir = std::move(alPedir), plazo, alVencer = std::move(alVencer)] {
    const int senal = esperarSenalTerminar();
    alargarHasta(desdeAhora(std::max(plazo, mayorReserva())));
    if (alPedir) alPedir(senal);
    const sigset_t conjunto = senales();
    const timespec paso{0, 50'000'000};
    for (;;) {
      (void)sigtimedwait(&conjunto, nullptr, &paso);  // a repeated request changes nothing
      if (Reloj::now().time_since_epoch().count() >= limite().load()) break;
    }
    if (alVencer) alVencer();
    _exit(128 + senal);
  }).detach();
}

void prorrogarTerminar(std::chrono::milliseconds plazo) { alargarHasta(desdeAhora(plazo)); }

void ignorarLimiteTamanoArchivo() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace travia::plataforma
