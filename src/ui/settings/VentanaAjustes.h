#pragma once

class QWidget;

namespace travia {

struct ContextoVentana;

// The content of the settings sheet (its tabs); the main window frames it
// with the "Cerrar" bar and opens and closes it from the engine's
// `mostrarAjustes`. Placeholder until the settings window is built.
// Thread: main thread.
QWidget* crearVentanaAjustes(ContextoVentana& contexto, QWidget* padre);

}  // namespace travia
