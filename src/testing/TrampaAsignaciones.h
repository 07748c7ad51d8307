#pragma once

namespace travia::pruebas {

// Counts the allocations made on threads that armed it, for tests that check
// a hot path allocates nothing. A test executable that uses it gets global
// allocation functions that count, but only on an armed thread: every other
// thread, and an armed one once disarmed, allocates as usual.
// Thread: armar/desarmar act on the calling thread; atrapadas/reiniciar from any.
struct TrampaAsignaciones {
  // ThreadSanitizer must see a library's allocations as made by the library,
  // which a replaced operator new hides; its builds keep the usual functions
  // and the tests that count skip there.
#if defined(__SANITIZE_THREAD__)
  static constexpr bool disponible = false;
#else
  static constexpr bool disponible = true;
#endif
  static void armar();
  static void desarmar();
  static long atrapadas();
  static void reiniciar();

  // Leaves out of the count what runs in its scope on this thread, e.g. work
  // a test allows, inside a path it checks.
  class Pausa {
   public:
    Pausa();
    ~Pausa();
    Pausa(const Pausa&) = delete;
    Pausa& operator=(const Pausa&) = delete;

   private:
    bool estaba_;
  };
};

}  // namespace travia::pruebas
