#include <cstdio>

#include "travia/version.h"

int main() {
  std::printf("%s %s\n", travia::kNombreAplicacion, travia::kVersion);
  return 0;
}
