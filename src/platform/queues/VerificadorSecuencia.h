#pragma once

#include <mutex>
#include <thread>

namespace travia::plataforma {

// Checks in debug builds that an object keeps its thread contract ("render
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
// A broken contract prints the place and aborts.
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

namespace detalle {
void comprobarSecuencia(const VerificadorSecuencia& verificador, const char* nombre, const char* archivo, int linea);
}  // namespace detalle

}  // namespace travia::plataforma

#if defined(TRAVIA_COMPROBAR_HILOS)
#define TRAVIA_VERIFICADOR_SECUENCIA(nombre) ::travia::plataforma::VerificadorSecuencia nombre
#define TRAVIA_COMPROBAR_SECUENCIA(nombre) \
  ::travia::plataforma::detalle::comprobarSecuencia((nombre), #nombre, __FILE__, __LINE__)
#else
#define TRAVIA_VERIFICADOR_SECUENCIA(nombre) [[no_unique_address]] ::travia::plataforma::VerificadorSecuenciaNulo nombre
#define TRAVIA_COMPROBAR_SECUENCIA(nombre) static_cast<void>(0)
#endif
