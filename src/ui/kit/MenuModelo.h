#pragma once

#include <vector>

#include "engine/editing/EntradaMenu.h"

class QMenu;

namespace travia {

// Fills a Qt menu from the engine's toolkit-free menu tree; each action keeps
// its own copy of the entry's callback, so the tree may go away.
void llenarMenu(QMenu& menu, const std::vector<EntradaMenu>& entradas);

}  // namespace travia
