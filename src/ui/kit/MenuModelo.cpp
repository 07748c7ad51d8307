/*
 * Turns a tree of entries into Qt menu items, recursing into submenus; a separator flag wins over
 * a submenu, and a submenu over the entry's own callback.
 */
#include "ui/kit/MenuModelo.h"

#include <QMenu>

#include "ui/base/TextoQt.h"

namespace travia {

void llenarMenu(QMenu& menu, const std::vector<EntradaMenu>& entradas) {
  for (const auto& e : entradas) {
    if (e.separador) {
      menu.addSeparator();
    } else if (!e.submenu.empty()) {
      llenarMenu(*menu.addMenu(aQ(e.titulo)), e.submenu);
    } else {
      auto* accion = menu.addAction(aQ(e.titulo));
      // An entry with no callback stays visible but disabled.
      if (!e.accion) {
        accion->setEnabled(false);
        continue;
      }
      QObject::connect(accion, &QAction::triggered, accion, [f = e.accion] { f(); });
    }
  }
}

}  // namespace travia
