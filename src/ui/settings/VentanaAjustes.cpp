/*
 * Draws the sidebar tabs and hosts the settings view of the chosen one. The constructor creates
 * the buttons and the scroll area once; construir then refreshes titles and highlight and replaces
 * the content. Both a tab click, through elegir, and a language change end in construir, with
 * pestana_ carrying the choice between calls. Views are not kept: each rebuild creates a new one.
 */
#include "ui/settings/VentanaAjustes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/AjustesSalidaVista.h"
#include "ui/settings/VistasAjustes.h"

namespace travia {

namespace {

struct Pestana {
  const char* titulo;
  const char* icono;
};
// The position here is the tab's index in botones_, in pestana_ and in the switch of construir, so
// reordering entries means reordering those cases too.
constexpr std::array<Pestana, VentanaAjustes::numeroPestanas> pestanas{{
    {"Emisión", "dot.radiowaves.left.and.right"},
    {"Salida", "square.and.arrow.down"},
    {"Video", "display"},
    {"Audio", "speaker.wave.2"},
    {"General", "gearshape"},
}};

}  // namespace

QWidget* crearVentanaAjustes(ContextoVentana& contexto, QWidget* padre) { return new VentanaAjustes(contexto, padre); }

BotonPestana::BotonPestana(const QString& icono, QWidget* padre) : QAbstractButton(padre), icono_(icono) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BotonPestana::establecerSeleccionada(bool s) {
  seleccionada_ = s;
  update();
}

// The width of 160 matches the room inside the sidebar: 176 less two margins of 8.
QSize BotonPestana::sizeHint() const { return {160, fontMetrics().height() + 12}; }

void BotonPestana::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (seleccionada_) {
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(forma, Paleta::deckA());
  }
  // The icon starts 10 pixels in and is 14 wide; the text starts at 10 + 20 = 30, leaving a gap of
  // 6. Subtracting 7 from the centre line centres the icon vertically.
  const QRect r = rect().adjusted(10, 0, -10, 0);
  Iconos::icono(icono_, Qt::white).paint(&p, QRect(r.left(), r.center().y() - 7, 14, 14));
  p.setPen(Qt::white);
  p.drawText(r.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

VentanaAjustes::VentanaAjustes(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  setMinimumSize(760, 540);
  setAutoFillBackground(true);
  QPalette fondo = palette();
  fondo.setColor(QPalette::Window, Paleta::fondo());
  setPalette(fondo);

  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 0, 0, 0);
  fila->setSpacing(0);
  auto* lateral = new QWidget(this);
  lateral->setAutoFillBackground(true);
  QPalette pp = lateral->palette();
  pp.setColor(QPalette::Window, Paleta::panel());
  lateral->setPalette(pp);
  lateral->setFixedWidth(160 + 16);
  auto* columna = new QVBoxLayout(lateral);
  columna->setContentsMargins(8, 8, 8, 8);
  columna->setSpacing(2);
  for (int i = 0; i < numeroPestanas; ++i) {
    auto* b = new BotonPestana(QString::fromLatin1(pestanas[static_cast<std::size_t>(i)].icono), lateral);
    connect(b, &QAbstractButton::clicked, this, [this, i] { elegir(i); });
    botones_[static_cast<std::size_t>(i)] = b;
    columna->addWidget(b);
  }
  columna->addStretch(1);
  fila->addWidget(lateral);

  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, and the stretch at its end takes up spare height.
  area_->setWidgetResizable(true);
  fila->addWidget(area_, 1);

  // Must come after the buttons and area_ exist, because construir uses them without checking.
  construir();
  // `this` is the context of both the connection and the queued call, so destroying the window
  // first cancels a pending rebuild.
  connect(contexto_.puente, &PuenteMotor::idiomaCambiado, this,
          [this] { QMetaObject::invokeMethod(this, [this] { construir(); }, Qt::QueuedConnection); });
}

// Choosing the current tab again also rebuilds it. The index is not checked: one outside 0 to 4
// shows the general settings with no button lit.
void VentanaAjustes::elegir(int pestana) {
  pestana_ = pestana;
  construir();
}

void VentanaAjustes::construir() {
  for (int i = 0; i < numeroPestanas; ++i) {
    botones_[static_cast<std::size_t>(i)]->setText(TQ(pestanas[static_cast<std::size_t>(i)].titulo));
    botones_[static_cast<std::size_t>(i)]->establecerSeleccionada(i == pestana_);
  }
  // Has no parent until setWidget hands it to the scroll area, which then owns it.
  auto* marco = new QWidget;
  auto* capa = new QVBoxLayout(marco);
  capa->setContentsMargins(18, 18, 18, 18);
  QWidget* vista = nullptr;
  switch (pestana_) {
    case 0: vista = new AjustesEmision(contexto_, marco); break;
    case 1: vista = new AjustesSalidaVista(contexto_, marco); break;
    case 2: vista = new AjustesVideoVista(contexto_, marco); break;
    case 3: vista = new AjustesAudioVista(contexto_, marco); break;
    default: vista = new AjustesGeneralesVista(contexto_, marco); break;
  }
  capa->addWidget(vista);
  capa->addStretch(1);
  // The old content goes later: the change may come from one of its own controls.
  if (QWidget* viejo = area_->takeWidget()) viejo->deleteLater();
  // setWidget deletes a widget it replaces at once, so takeWidget has to empty the area first for
  // the deferred deletion to work. On the first build there is nothing to take.
  area_->setWidget(marco);
  // Points at the view inside marco, not at the frame. A pointer obtained earlier from contenido()
  // refers to the old view, which goes away with its frame.
  contenido_ = vista;
}

}  // namespace travia
