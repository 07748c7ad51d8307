/*
 * Shows a title alone, with a stretch that takes the height left under it; the context goes
 * unused.
 */
#include "ui/main/PanelFuentes.h"

#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"
#include "ui/main/ContextoVentana.h"

namespace travia {

PanelFuentes::PanelFuentes(ContextoVentana&, QWidget* padre) : Panel(padre) {
  contenido()->addWidget(new CabeceraPanel(TQ("FUENTES"), this));
  contenido()->addStretch(1);
}

}  // namespace travia
