#pragma once

#include <memory>
#include <vector>

#include "foundation/Senal.h"

namespace travia {

class ControlVivo;
class Multitransmision;

namespace pruebas {

// Every multistream a show has had, noted at each change of a destination's state (a destination's first
// state comes once its multistream exists). A stopped multistream closes its destinations in its own time
// and ends on the main queue, so a test keeps its queue until cerradas(): one that closed after the queue was
// put back would end on a main loop of its own and break its thread contract.
// Thread: main queue.
class MultitransmisionesVistas {
 public:
  explicit MultitransmisionesVistas(ControlVivo& control);
  bool cerradas() const;

 private:
  std::vector<std::weak_ptr<Multitransmision>> vistas_;
  Conexion conexion_;
};

}  // namespace pruebas
}  // namespace travia
