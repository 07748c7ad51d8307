// A program that is not a test, as the program a user runs is not: a thread breaks an object's thread
// contract at two places, twice each, and the program goes on to its end. The checks' test runs it.
#include <cstdio>
#include <thread>

#include "platform/clock/Hilo.h"
#include "platform/queues/ColaSerie.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace {

struct ConContrato {
  void tocar() { TRAVIA_COMPROBAR_SECUENCIA(secuencia_); }
  void soltar() { TRAVIA_COMPROBAR_SECUENCIA(secuencia_); }
  TRAVIA_VERIFICADOR_SECUENCIA(secuencia_);
};

}  // namespace

int main() {
  travia::plataforma::ColaSerie duena("quelmara.contrato.duena");
  ConContrato objeto;
  duena.sync([&] { objeto.tocar(); });
  std::thread([&] {
    travia::plataforma::nombrarHiloActual("intruso");
    for (int i = 0; i < 2; ++i) {
      objeto.tocar();
      objeto.soltar();
    }
  }).join();
  std::puts("sigue");
  return 0;
}
