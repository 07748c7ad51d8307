#pragma once

#include "foundation/Uuid.h"

class QDialog;
class QWidget;

namespace travia {

struct ContextoVentana;

// The filters sheet of one source, with its own buttons; it closes by clearing
// the engine's `filtrosDe` (rejecting the dialog does so too). The main window
// opens one while `filtrosDe` names a source, window-modal and 860×600, and
// destroys it when the flag changes. Placeholder until the window is built.
// Thread: main thread.
QDialog* crearVentanaFiltros(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre);

}  // namespace travia
