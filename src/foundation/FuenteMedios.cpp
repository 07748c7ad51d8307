#include "foundation/FuenteMedios.h"

namespace travia {

// Defined here so the contract's vtable lives in one object file.
FuenteMedios::~FuenteMedios() = default;

}  // namespace travia
