#pragma once

#include "foundation/Uuid.h"

class QDialog;
class QWidget;

namespace travia {

struct ContextoVentana;

// The properties sheet of one source, with its own buttons; it closes by clearing
// the engine's `propiedadesDe` (rejecting the dialog does so too). The main window
// opens one while `propiedadesDe` names a source, window-modal and 640×600, and
// destroys it when the flag changes. Placeholder until the window is built.
// Thread: main thread.
QDialog* crearVentanaPropiedades(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre);

}  // namespace travia
