/*
 * Puts a title at the top with a stretch below it; the context is kept by reference and must
 * outlive the panel.
 */
#include "ui/main/PanelControles.h"

#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"
#include "ui/main/ContextoVentana.h"

namespace travia {

PanelControles::PanelControles(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  contenido()->addWidget(new CabeceraPanel(TQ("CONTROLES"), this));
  contenido()->addStretch(1);
}

}  // namespace travia
