/*
 * Shows engine state in the window's top bar and passes clicks back to the engine. The two toggles
 * change the engine or its profile first, and actualizar() then reads the result back into the
 * widgets, so a button's checked state is not the source of truth. The same method runs at the end
 * of the constructor and on change notices from the bridge, including the tic that moves the
 * clocks. Clock text is worked out afresh each time from a start date, through segundosDesde() and
 * relojLargo(), so no elapsed time is stored here.
 */
#include "ui/main/shell/Cabecera.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

#include "engine/MotorTravia.h"
#include "foundation/Marca.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Pildora.h"
#include "ui/kit/RotuloLineas.h"

namespace travia {

// Fractions are cut, not rounded: 3725.9 becomes 3725 and gives "01:02:05". Two digits are a
// minimum width, so 90000 gives "25:00:00" and 100 hours or more simply take a third digit.
std::string relojLargo(double segundos) {
  // The callers pass a difference of two dates; the guards only keep the cast defined.
  constexpr double kMaximo = 9.2e18;
  // NaN and the infinities become 0 here, since clamp would let NaN through and casting it to an
  // integer is undefined. The upper bound of 9.2e18 sits just under the int64_t limit of about
  // 9.22e18.
  const double truncado = std::isfinite(segundos) ? std::trunc(segundos) : 0.0;
  const auto s = static_cast<std::int64_t>(std::clamp(truncado, 0.0, kMaximo));
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

namespace {

// A missing start date counts as 0 and shows "00:00:00". The system clock can be set back while
// live, which makes the difference negative; relojLargo() then holds it at 0.
double segundosDesde(const std::optional<std::chrono::system_clock::time_point>& inicio) {
  if (!inicio) return 0;
  return std::chrono::duration<double>(std::chrono::system_clock::now() - *inicio).count();
}

QToolButton* interruptor(const QString& clave, QWidget* padre) {
  auto* b = new QToolButton(padre);
  b->setCheckable(true);
  b->setIcon(Iconos::icono(clave, Qt::white, 14));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setFocusPolicy(Qt::NoFocus);
  // Fusion draws a checked tool button barely darker; the design lights it in the accent colour.
  const QColor a = Paleta::deckA();
  // Each arg() call fills every occurrence of its marker, so the three colour parts serve both the
  // checked background, at alpha 150, and the opaque border.
  b->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 7px; border-radius: 5px;"
                                  " border: 1px solid rgba(255,255,255,38); background: rgba(255,255,255,15); }"
                                  " QToolButton:checked { background: rgba(%1,%2,%3,150); border-color: rgb(%1,%2,%3); }")
                       .arg(a.red())
                       .arg(a.green())
                       .arg(a.blue()));
  return b;
}

}  // namespace

Cabecera::Cabecera(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(14, 7, 14, 7);
  fila->setSpacing(10);
  // Without a logo no label is added and the title starts the bar.
  if (const auto& logo = Marca::logo()) {
    auto* imagen = new QLabel(this);
    imagen->setFixedSize(50, 50);
    imagen->setScaledContents(true);
    imagen->setPixmap(QPixmap(QString::fromStdString(logo->string())));
    fila->addWidget(imagen);
  }
  // The product title is the same in every language.
  auto* titulo = new QLabel(QStringLiteral("Quelmara Travia"), this);
  titulo->setFont(Paleta::letra(21, QFont::Bold));
  fila->addWidget(titulo);
  fila->addSpacing(6);
  fila->addStretch(1);

  aviso_ = new QWidget(this);
  aviso_->setMaximumWidth(360);
  auto* filaAviso = new QHBoxLayout(aviso_);
  filaAviso->setContentsMargins(0, 0, 0, 0);
  filaAviso->setSpacing(4);
  // Four lines of its size fill the height the logo already gives the bar, so standing warnings side by side
  // each keep a line of their own without the bar growing.
  textoAviso_ = new RotuloLineas(4, aviso_);
  textoAviso_->setFont(Paleta::letra(10));
  QPalette naranja = textoAviso_->palette();
  naranja.setColor(QPalette::WindowText, Paleta::naranja());
  textoAviso_->setPalette(naranja);
  filaAviso->addWidget(textoAviso_, 1);
  descartar_ = new QToolButton(aviso_);
  descartar_->setAutoRaise(true);
  descartar_->setIcon(Iconos::icono(QStringLiteral("xmark.circle.fill"), Paleta::texto2(), 14));
  descartar_->setFocusPolicy(Qt::NoFocus);
  // Unlike the toggles, this does not refresh the bar itself; the warning goes when the engine's
  // change notice reaches actualizar().
  connect(descartar_, &QToolButton::clicked, this, [this] { contexto_.motor->descartarAviso(); });
  filaAviso->addWidget(descartar_);
  fila->addWidget(aviso_);

  enVivo_ = new Pildora(Paleta::rojo(), this);
  fila->addWidget(enVivo_);
  grabacion_ = new Pildora(Paleta::naranja(), this);
  fila->addWidget(grabacion_);

  modoEstudio_ = interruptor(QStringLiteral("rectangle.split.2x1"), this);
  modoEstudio_->setText(TQ("Modo estudio"));
  modoEstudio_->setToolTip(TQ("Prepara la escena en la vista previa y pásala al programa con una transición"));
  // The engine changes the mode; the button only follows the profile.
  connect(modoEstudio_, &QToolButton::clicked, this, [this] {
    contexto_.motor->alternarModoEstudio();
    // Qt has already flipped the checkable button by the time clicked arrives. Reading the profile
    // again puts it back if the engine did not change the mode.
    actualizar();
  });
  fila->addWidget(modoEstudio_);

  vertical_ = interruptor(QStringLiteral("rectangle.portrait"), this);
  vertical_->setText(TQ("Vertical"));
  vertical_->setToolTip(TQ("Mostrar el lienzo vertical (Reels, Shorts, TikTok, historias)"));
  // The argument is the state after the click, so it is stored as it comes rather than inverted.
  connect(vertical_, &QToolButton::clicked, this, [this](bool marcado) {
    contexto_.motor->modificarPerfil([marcado](Perfil& p) { p.general.mostrarVertical = marcado; });
    actualizar();
  });
  fila->addWidget(vertical_);

  ajustes_ = new QToolButton(this);
  ajustes_->setIcon(Iconos::icono(QStringLiteral("gearshape"), Qt::white, 16));
  ajustes_->setToolTip(TQ("Ajustes (Ctrl+,)"));
  ajustes_->setFocusPolicy(Qt::NoFocus);
  connect(ajustes_, &QToolButton::clicked, this, [this] { contexto_.motor->establecerMostrarAjustes(true); });
  fila->addWidget(ajustes_);

  // The tic is among the aspects because the clocks must advance even when nothing else in the
  // engine changes.
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::perfil | Aspectos::aviso | Aspectos::estadoVivo | Aspectos::tic)) actualizar();
  });
  actualizar();
}

void Cabecera::actualizar() {
  auto& motor = *contexto_.motor;
  const auto& aviso = motor.aviso();
  // Hiding the container takes the text and its dismiss button away together; the old text stays
  // in the label, unseen, until the next warning replaces it.
  aviso_->setVisible(aviso.has_value());
  // Shown as it is: the engine translated it already.
  if (aviso) textoAviso_->establecerTexto(aQ(*aviso));
  const auto& vivo = motor.estadoVivo();
  enVivo_->setVisible(vivo.transmitiendo);
  if (vivo.transmitiendo) {
    enVivo_->establecerTexto(TQ("EN VIVO") + ' ' + aQ(relojLargo(segundosDesde(vivo.inicioTransmision))));
  }
  grabacion_->setVisible(vivo.grabando);
  if (vivo.grabando) {
    // A pause changes only the word in front; the time is still counted from inicioGrabacion.
    grabacion_->establecerTexto((vivo.grabacionPausada ? TQ("PAUSA") : TQ("REC")) + ' ' +
                                aQ(relojLargo(segundosDesde(vivo.inicioGrabacion))));
  }
  // setChecked() does not emit clicked, so following the profile here cannot set off the handlers
  // that modify it.
  modoEstudio_->setChecked(motor.perfil().general.modoEstudio);
  vertical_->setChecked(motor.perfil().general.mostrarVertical);
}

// Fills the background first; the child widgets are then painted over it.
void Cabecera::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Paleta::panel());
}

}  // namespace travia
