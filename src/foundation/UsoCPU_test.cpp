#include "foundation/UsoCPU.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

// Each reading against the one before: the first is 0, a clock that stands still or goes back gives 0 and
// still becomes the reference for the next.
TEST(UsoCPU, CadaLecturaContraLaAnterior) {
  struct Paso {
    double cpu, reloj;
    unsigned nucleos;
    double esperado;
  };
  const Paso pasos[] = {
      {10.0, 100.0, 4, 0.0},   // first reading
      {12.0, 101.0, 4, 50.0},  // 2 s of CPU in 1 s on 4 cores
      {13.0, 101.0, 4, 0.0},   // the clock did not move
      {13.5, 100.5, 4, 0.0},   // the clock went back
      {14.0, 101.5, 1, 50.0},  // measured from the reading that went back
      {14.0, 102.5, 0, 0.0},   // no CPU used; no cores counted as one
  };
  UsoCPU uso;
  for (const auto& p : pasos) {
    SCOPED_TRACE(testing::Message() << p.cpu << " " << p.reloj);
    EXPECT_DOUBLE_EQ(uso.leer(p.cpu, p.reloj, p.nucleos), p.esperado);
  }
}

}  // namespace
}  // namespace travia
