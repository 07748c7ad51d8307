/*
 * Lays the two canvas panes out in a row and keeps the vertical one's visibility and width right.
 * Engine changes reach refrescar through the bridge's signal; it reads the profile and, when it
 * hides the edited pane, moves editing to the horizontal canvas. Resizing the row recomputes the
 * vertical pane's fixed width, and the horizontal pane stretches over the rest.
 */
#include "ui/main/canvas/VistasLienzos.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSizePolicy>

#include <algorithm>
#include <cmath>

#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/main/canvas/MarcoLienzo.h"

namespace travia {

VistasLienzos::VistasLienzos(ContextoVentana& contexto, QWidget* padre)
    : QWidget(padre),
      contexto_(contexto),
      horizontal_(new MarcoLienzo(contexto, Orientacion::horizontal, this)),
      vertical_(new MarcoLienzo(contexto, Orientacion::vertical, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 0, 0, 0);
  fila->setSpacing(8);
  fila->addWidget(horizontal_, 1);
  fila->addWidget(vertical_, 0);
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos a, quint64) { refrescar(a); });
  // The signal reports only later changes, so the first visibility is set here.
  refrescar(Aspectos::perfil);
}

double VistasLienzos::anchoVertical(double ancho, double alto) {
  // The floor of 160 is applied last, so it wins over the 28 % cap: a row 500 wide is capped at
  // 140 and still gives 160.
  return std::max(160.0, std::min(0.28 * ancho, (alto - 30) * 9 * 0.0625));
}

void VistasLienzos::refrescar(Aspectos aspectos) {
  if (!contiene(aspectos, Aspectos::perfil)) return;
  const auto& p = contexto_.motor->perfil();
  const bool vertical = p.general.mostrarVertical && p.video.verticalActivo;
  // Hidden, its views leave their canvas until it shows again.
  vertical_->setVisible(vertical);
  // The docks edit the canvas the operator sees: hiding the edited one hands them to the horizontal canvas.
  if (!vertical && contexto_.motor->lienzoEditado() == Orientacion::vertical) {
    contexto_.motor->establecerLienzoEditado(Orientacion::horizontal);
  }
}

void VistasLienzos::resizeEvent(QResizeEvent* evento) {
  QWidget::resizeEvent(evento);
  vertical_->setFixedWidth(static_cast<int>(std::lround(anchoVertical(width(), height()))));
}

}  // namespace travia
