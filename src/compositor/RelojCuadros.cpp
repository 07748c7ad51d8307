/*
 * Supplies the one clock that reads host time and waits through the platform layer; it is built on
 * first use and shared by all callers.
 */
#include "compositor/RelojCuadros.h"

namespace travia {

RelojCuadros::~RelojCuadros() = default;

namespace {
class RelojSistema final : public RelojCuadros {
 public:
  std::uint64_t ahoraNs() override { return plataforma::ahoraNs(); }
  bool esperarHasta(std::uint64_t instanteNs, plataforma::EsperaInterrumpible& espera) override {
    return espera.esperarHasta(instanteNs);
  }
};
}  // namespace

std::shared_ptr<RelojCuadros> RelojCuadros::sistema() {
  static const auto reloj = std::make_shared<RelojSistema>();
  return reloj;
}

}  // namespace travia
