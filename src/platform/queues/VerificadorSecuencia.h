#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace travia::plataforma {

// Checks that an object keeps its thread contract ("render
// thread only", "main queue"). It binds to the sequence of its first use (the
// serial queue or main queue the caller runs on, else the calling thread) and
// from then on tells whether a caller is on that same sequence. Binding to the
// queue rather than the thread keeps a main loop that a test pumps from changing
// threads valid.
//
// Use it through the two macros, which compile to nothing unless
// TRAVIA_COMPROBAR_HILOS is defined (the build defines it by default):
//   class Lienzo {
//     void renderizar() { TRAVIA_COMPROBAR_SECUENCIA(hiloRender_); ... }
//     TRAVIA_VERIFICADOR_SECUENCIA(hiloRender_);
//   };
// A broken contract prints the place, the contract and the thread. Under test
// (contratosEstrictos(true), which every test executable sets before its tests
// run) it then aborts, so the first slip fails the run; in the program a user
// runs each place is told once and the show goes on, as a live show must.
// Thread: any thread.
class VerificadorSecuencia {
 public:
  // Binds on first use; true when the caller runs on the bound sequence.
  bool enSecuencia() const;
  // Forgets the binding, for an object built on one thread and handed to the
  // thread that will own it (e.g. before a render thread starts).
  void desvincular();

 private:
  mutable std::mutex mutex_;
  mutable bool vinculado_ = false;
  mutable const void* cola_ = nullptr;
  mutable std::thread::id hilo_;
};

// What the macros declare when the checks are off: no storage, always fine.
struct VerificadorSecuenciaNulo {
  bool enSecuencia() const { return true; }
  void desvincular() {}
};

// Whether a broken thread contract aborts (tests) or is told once per place and
// let go (the default: the program a user runs). Thread: any thread.
void establecerContratosEstrictos(bool estrictos);
bool contratosEstrictos();

namespace detalle {
// `informado` belongs to the place of the check (a static the macro declares), so
// the report is made once per place without a lookup or an allocation.
void comprobarSecuencia(const VerificadorSecuencia& verificador, const char* nombre, const char* archivo, int linea,
                        std::atomic_flag& informado);
// Prints the report unless this place already did, then aborts under test.
void contratoIncumplido(std::atomic_flag& informado, const char* archivo, int linea, const char* detalle);
}  // namespace detalle

}  // namespace travia::plataforma

#if defined(TRAVIA_COMPROBAR_HILOS)
#define TRAVIA_VERIFICADOR_SECUENCIA(nombre) ::travia::plataforma::VerificadorSecuencia nombre
#define TRAVIA_COMPROBAR_SECUENCIA(nombre)                                                   \
  do {                                                                                       \
    static ::std::atomic_flag travia_contrato_informado_;                                    \
    ::travia::plataforma::detalle::comprobarSecuencia((nombre), #nombre, __FILE__, __LINE__, \
                                                      travia_contrato_informado_);           \
  } while (false)
#else
#define TRAVIA_VERIFICADOR_SECUENCIA(nombre) [[no_unique_address]] ::travia::plataforma::VerificadorSecuenciaNulo nombre
#define TRAVIA_COMPROBAR_SECUENCIA(nombre) static_cast<void>(0)
#endif
