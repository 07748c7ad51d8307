// Compiled into every test executable (not into the helper library, whose objects are linked only when
// used): under test a broken thread contract aborts at the first breach, while the program a user runs
// reports it once and goes on.
#include "platform/queues/VerificadorSecuencia.h"

#if defined(__SANITIZE_ADDRESS__)
#include "travia/supresiones_fugas.h"

// LeakSanitizer asks for this at start-up: the suppressions hold also where no LSAN_OPTIONS is set.
extern "C" const char* __lsan_default_suppressions() { return kSupresionesFugas; }
#endif

namespace {

const bool kContratosEstrictos = (travia::plataforma::establecerContratosEstrictos(true), true);

}  // namespace
