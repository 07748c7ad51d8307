#pragma once

namespace travia::plataforma {

// Work that may block (asking the desktop's services, listing devices) states
// the contract "never on the main queue", since a block there freezes the
// window:
//   TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL("revelarArchivo");
// Compiles to nothing unless TRAVIA_COMPROBAR_HILOS is defined; a broken
// contract prints the place and aborts.
// Thread: any thread.
namespace detalle {
void comprobarFueraDePrincipal(const char* nombre, const char* archivo, int linea);
}  // namespace detalle

}  // namespace travia::plataforma

#if defined(TRAVIA_COMPROBAR_HILOS)
#define TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL(nombre) \
  ::travia::plataforma::detalle::comprobarFueraDePrincipal((nombre), __FILE__, __LINE__)
#else
#define TRAVIA_COMPROBAR_FUERA_DE_PRINCIPAL(nombre) static_cast<void>(0)
#endif
