#include "ui/settings/VentanaPropiedades.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/TextoQt.h"

namespace travia {

QDialog* crearVentanaPropiedades(ContextoVentana&, const Uuid&, QWidget* padre) {
  auto* dialogo = new QDialog(padre);
  auto* caja = new QVBoxLayout(dialogo);
  caja->addStretch(1);
  auto* botones = new QDialogButtonBox(dialogo);
  QObject::connect(botones->addButton(TQ("Cerrar"), QDialogButtonBox::RejectRole), &QPushButton::clicked, dialogo,
                   &QDialog::reject);
  caja->addWidget(botones);
  return dialogo;
}

}  // namespace travia
