/*
 * An empty widget that asks its layout for spare room both ways.
 */
#include "ui/main/VistasLienzos.h"

#include <QSizePolicy>

namespace travia {

VistasLienzos::VistasLienzos(ContextoVentana&, QWidget* padre) : QWidget(padre) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace travia
