/*
 * Places a title above a stretch, which keeps it at the top of the panel; the context is not
 * stored.
 */
#include "ui/main/PanelTransiciones.h"

#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"
#include "ui/main/ContextoVentana.h"

namespace travia {

PanelTransiciones::PanelTransiciones(ContextoVentana&, QWidget* padre) : Panel(padre) {
  contenido()->addWidget(new CabeceraPanel(TQ("TRANSICIONES DE ESCENA"), this));
  contenido()->addStretch(1);
}

}  // namespace travia
