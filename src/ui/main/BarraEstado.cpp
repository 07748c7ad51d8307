/*
 * Holds the window's context by reference, so it must outlive the widget.
 */
#include "ui/main/BarraEstado.h"

#include "ui/main/ContextoVentana.h"

namespace travia {

BarraEstado::BarraEstado(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {}

}  // namespace travia
