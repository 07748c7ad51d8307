#include "platform/env/SenalesTerminar.h"

#include <signal.h>

namespace travia::plataforma {
namespace {

sigset_t senales() {
  sigset_t conjunto;
  sigemptyset(&conjunto);
  sigaddset(&conjunto, SIGINT);
  sigaddset(&conjunto, SIGTERM);
  return conjunto;
}

}  // namespace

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

}  // namespace travia::plataforma
