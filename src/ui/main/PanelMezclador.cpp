#include "ui/main/PanelMezclador.h"

#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"
#include "ui/main/ContextoVentana.h"

namespace travia {

PanelMezclador::PanelMezclador(ContextoVentana&, QWidget* padre) : Panel(padre) {
  contenido()->addWidget(new CabeceraPanel(TQ("MEZCLADOR DE AUDIO"), this));
  contenido()->addStretch(1);
}

}  // namespace travia
