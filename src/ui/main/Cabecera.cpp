/*
 * Keeps only a reference to the context, which must outlive this widget.
 */
#include "ui/main/Cabecera.h"

#include "ui/main/ContextoVentana.h"

namespace travia {

Cabecera::Cabecera(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {}

}  // namespace travia
