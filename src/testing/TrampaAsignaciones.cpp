#include "testing/TrampaAsignaciones.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

// Replaces the global allocation functions of any executable that uses the
// trap: the linker takes this file only then.

namespace {

thread_local bool trampaArmada = false;
std::atomic<long> asignacionesAtrapadas{0};

[[maybe_unused]] void* asignar(std::size_t n) {
  if (trampaArmada) asignacionesAtrapadas.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

#if !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t n) { return asignar(n); }
void* operator new[](std::size_t n) { return asignar(n); }
// The nothrow forms too, or what they allocate would be freed here after
// the library's own operator new made it (a mismatch AddressSanitizer stops on).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (trampaArmada) asignacionesAtrapadas.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace travia::pruebas {

void TrampaAsignaciones::armar() { trampaArmada = true; }
void TrampaAsignaciones::desarmar() { trampaArmada = false; }
long TrampaAsignaciones::atrapadas() { return asignacionesAtrapadas.load(); }
void TrampaAsignaciones::reiniciar() { asignacionesAtrapadas = 0; }

TrampaAsignaciones::Pausa::Pausa() : estaba_(std::exchange(trampaArmada, false)) {}
TrampaAsignaciones::Pausa::~Pausa() { trampaArmada = estaba_; }

}  // namespace travia::pruebas
