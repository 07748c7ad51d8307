// Compiled into every test executable (not into the helper library, whose objects are linked only when
// used): under test a broken thread contract aborts at the first breach, while the program a user runs
// reports it once and goes on.
#include "platform/queues/VerificadorSecuencia.h"

namespace {

const bool kContratosEstrictos = (travia::plataforma::establecerContratosEstrictos(true), true);

}  // namespace
