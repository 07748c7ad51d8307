/*
 * Lays out one canvas pane and keeps it in step with the engine. The constructor builds a title
 * row and an empty image row, then calls refrescar, which fills the image row through
 * construirImagen. After that, the bridge's cambiado signal drives the same refrescar. Button and
 * pane clicks go the other way, straight to the engine through contexto_. Whether this canvas is
 * the edited one is asked of the engine each time; only studio mode is remembered, in estudio_, to
 * tell when the views must be rebuilt.
 */
#include "ui/main/canvas/MarcoLienzo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Panel.h"
#include "ui/kit/RotuloEncogible.h"
#include "ui/main/canvas/PantallaLienzo.h"

namespace travia {

MarcoLienzo::MarcoLienzo(ContextoVentana& contexto, Orientacion orientacion, QWidget* padre)
    : QWidget(padre),
      contexto_(contexto),
      orientacion_(orientacion),
      icono_(new QLabel(this)),
      titulo_(new RotuloEncogible(this)),
      transicion_(new QPushButton(this)),
      imagen_(new QHBoxLayout) {
  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(6, 6, 6, 6);
  columna->setSpacing(4);
  auto* linea = new QHBoxLayout;
  linea->setSpacing(6);
  linea->addWidget(icono_);
  QFont fuente = titulo_->font();
  fuente.setPixelSize(11);
  fuente.setWeight(QFont::DemiBold);
  titulo_->setFont(fuente);
  linea->addWidget(titulo_, 1);
  transicion_->setText(TQ("Transición"));
  transicion_->setIcon(Iconos::icono(QStringLiteral("arrow.right.circle.fill")));
  connect(transicion_, &QPushButton::clicked, this, [this] { contexto_.motor->transicionar(orientacion_); });
  linea->addWidget(transicion_);
  columna->addLayout(linea);
  imagen_->setSpacing(6);
  columna->addLayout(imagen_, 1);
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos a, quint64) { refrescar(a); });
  // The first call creates the views, so it must come after imagen_ has joined the pane's layout.
  refrescar(Aspectos::perfil | Aspectos::lienzoEditado);
}

bool MarcoLienzo::editado() const { return contexto_.motor->lienzoEditado() == orientacion_; }

std::vector<PantallaLienzo*> MarcoLienzo::pantallas() const {
  // The search is recursive, which studio mode needs: there each view sits inside a box, not
  // directly under the pane.
  const auto hijos = findChildren<PantallaLienzo*>();
  return {hijos.begin(), hijos.end()};
}

void MarcoLienzo::refrescar(Aspectos aspectos) {
  const auto& motor = *contexto_.motor;
  const bool estudio = motor.perfil().general.modoEstudio;
  // estudio_ starts empty and an empty optional differs from both true and false, so the first
  // call builds the views in either mode.
  if (estudio_ != estudio) construirImagen(estudio);
  transicion_->setVisible(estudio);
  const auto f = motor.formato(orientacion_);
  const bool horizontal = orientacion_ == Orientacion::horizontal;
  titulo_->setText(TQ("{0} · {1}×{2} · {3} fps", T(horizontal ? "Lienzo horizontal" : "Lienzo vertical"), f.ancho,
                      f.alto, f.fps));
  const bool activo = editado();
  QPalette colores = titulo_->palette();
  colores.setColor(QPalette::WindowText, activo ? QColor(Qt::white) : Paleta::texto2());
  titulo_->setPalette(colores);
  icono_->setPixmap(Iconos::icono(horizontal ? QStringLiteral("rectangle") : QStringLiteral("rectangle.portrait"),
                                  activo ? Paleta::deckA() : Paleta::texto2())
                        .pixmap(14, 14));
  // A profile change counts too, since a new canvas format moves the outline even when the
  // selection stays the same.
  if (contiene(aspectos, Aspectos::seleccion) || contiene(aspectos, Aspectos::coleccion) ||
      contiene(aspectos, Aspectos::perfil)) {
    for (auto* p : pantallas()) p->dibujarSeleccion();
  }
  update();
}

void MarcoLienzo::construirImagen(bool estudio) {
  estudio_ = estudio;
  // Deleted at once, not later: a view cancels its frames as it goes.
  while (auto* hijo = imagen_->takeAt(0)) {
    // takeAt gives up the layout item but leaves its widget alive, so both are deleted. In studio
    // mode the widget is a box, which takes its label and view with it.
    delete hijo->widget();
    delete hijo;
  }
  std::weak_ptr<MotorTravia> motor = contexto_.motor;
  if (!estudio) {
    imagen_->addWidget(new PantallaLienzo(motor, orientacion_, false, true, this));
    return;
  }
  auto columna = [&](const char* etiqueta, bool vistaPrevia) {
    auto* caja = new QWidget(this);
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(new Etiqueta(TQ(etiqueta), caja), 0, Qt::AlignHCenter);
    // The flag is passed twice, as preview and as editable, so the program view cannot be edited.
    v->addWidget(new PantallaLienzo(motor, orientacion_, vistaPrevia, vistaPrevia, caja), 1);
    imagen_->addWidget(caja, 1);
  };
  columna("VISTA PREVIA", true);
  columna("PROGRAMA", false);
}

void MarcoLienzo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool activo = editado();
  const double grosor = activo ? 1.5 : 1.0;
  // The pen straddles the path, so the rectangle shrinks by half its width: a 1.5 border moves
  // each side in by 0.75 and is not clipped.
  const QRectF r = QRectF(rect()).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2);
  QColor borde = activo ? Paleta::deckA() : QColor(255, 255, 255);
  if (!activo) borde.setAlphaF(0.06F);
  p.setPen(QPen(borde, grosor));
  p.setBrush(Paleta::panel());
  p.drawRoundedRect(r, 9, 9);
}

// Presses on a view do not arrive here, because PantallaLienzo accepts them; an editable view sets
// the edited canvas itself.
void MarcoLienzo::mousePressEvent(QMouseEvent* evento) {
  contexto_.motor->establecerLienzoEditado(orientacion_);
  evento->accept();
}

}  // namespace travia
