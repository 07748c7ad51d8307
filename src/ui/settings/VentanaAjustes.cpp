#include "ui/settings/VentanaAjustes.h"

#include <QWidget>

namespace travia {

QWidget* crearVentanaAjustes(ContextoVentana&, QWidget* padre) { return new QWidget(padre); }

}  // namespace travia
