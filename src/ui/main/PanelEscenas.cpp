/*
 * Shows just a title, held at the top by the stretch below it; the context is not kept.
 */
#include "ui/main/PanelEscenas.h"

#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"
#include "ui/main/ContextoVentana.h"

namespace travia {

PanelEscenas::PanelEscenas(ContextoVentana&, QWidget* padre) : Panel(padre) {
  contenido()->addWidget(new CabeceraPanel(TQ("ESCENAS"), this));
  contenido()->addStretch(1);
}

}  // namespace travia
