/*
 * Converts host tick counts to seconds since a base taken on the first call, with one shared
 * instance behind the static Reloj functions.
 */
#include "foundation/Reloj.h"

#include "platform/clock/RelojHost.h"

namespace travia {

BaseReloj::BaseReloj(FuenteHost fuente, std::uint32_t numer, std::uint32_t denom)
    : fuente_(fuente), numer_(numer), denom_(denom) {}

double BaseReloj::escalaDeTimebase(std::uint32_t numer, std::uint32_t denom) {
  return static_cast<double>(numer) / static_cast<double>(denom) / 1'000'000'000.0;
}

double BaseReloj::segundos(std::uint64_t host, std::uint64_t base, double escala) {
  // The signed difference lets earlier stamps go negative: host 5 with base 8 gives -3 ticks, not
  // a huge unsigned number.
  const std::int64_t d = static_cast<std::int64_t>(host) - static_cast<std::int64_t>(base);
  return static_cast<double>(d) * escala;
}

void BaseReloj::asegurarBase() {
  // Concurrent first callers wait here until base_ and escala_ are both set, so later reads need
  // no lock.
  std::call_once(unaVez_, [this] {
    base_ = fuente_();
    escala_ = escalaDeTimebase(numer_, denom_);
  });
}

double BaseReloj::ahora() {
  asegurarBase();
  // The source is read again after the base, so the first reading is close to zero but not
  // necessarily zero.
  return segundos(fuente_(), base_, escala_);
}

double BaseReloj::desdeHost(std::uint64_t host) {
  asegurarBase();
  return segundos(host, base_, escala_);
}

namespace {
BaseReloj& relojProceso() {
  static BaseReloj reloj(&plataforma::ahoraNs, 1, 1);
  return reloj;
}
}  // namespace

double Reloj::ahora() { return relojProceso().ahora(); }

double Reloj::desdeHost(std::uint64_t hostNs) { return relojProceso().desdeHost(hostNs); }

}  // namespace travia
