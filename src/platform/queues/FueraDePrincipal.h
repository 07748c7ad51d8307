#pragma once

#include <atomic>

namespace travia::plataforma {

// Work that may block (asking the desktop's services, listing devices) states
// the contract "never on the main queue", since a block there freezes the
// window:
//   TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL("revelarArchivo");
// Compiles to nothing unless TRAVIA_COMPROBAR_HILOS is defined; a broken
// contract is told and aborts under test, or is told once and let go in the
// program a user runs (see contratosEstrictos in VerificadorSecuencia.h).
// Thread: any thread.
namespace detalle {
void comprobarFueraDePrincipal(const char* nombre, const char* archivo, int linea, std::atomic_flag& informado);
}  // namespace detalle

}  // namespace travia::plataforma

#if defined(TRAVIA_COMPROBAR_HILOS)
#define TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL(nombre)                                        \
  do {                                                                                     \
    static ::std::atomic_flag travia_contrato_informado_;                                  \
    ::travia::plataforma::detalle::comprobarFueraDePrincipal((nombre), __FILE__, __LINE__, \
                                                             travia_contrato_informado_);  \
  } while (false)
#else
#define TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL(nombre) static_cast<void>(0)
#endif
