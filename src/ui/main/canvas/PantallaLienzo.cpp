#include "ui/main/canvas/PantallaLienzo.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>

#include "compositor/ElementoEscena.h"
#include "compositor/LienzoRender.h"
#include "engine/MotorTravia.h"
#include "platform/queues/AvisoHilos.h"
#include "platform/video/BufferPixeles.h"
#include "ui/kit/MenuModelo.h"
#include "ui/main/canvas/BuzonCuadros.h"

namespace travia {

namespace {
const QColor rojoSeleccion = QColor::fromRgbF(0.95F, 0.25F, 0.25F);
}  // namespace

// What the engine holds (weakly) to reach the view; the view owns it and
// withdraws it before going away.
class PantallaLienzo::Registro : public VistaLienzo {
 public:
  explicit Registro(PantallaLienzo& vista) : vista_(vista) {}
  void conectar() override { vista_.conectar(); }
  void desconectar() override { vista_.desconectar(); }
  void dibujarSeleccion() override { vista_.dibujarSeleccion(); }

 private:
  PantallaLienzo& vista_;
};

PantallaLienzo::PantallaLienzo(std::weak_ptr<MotorTravia> motor, Orientacion orientacion, bool vistaPrevia,
                               bool editable, QWidget* padre)
    : QWidget(padre),
      motor_(std::move(motor)),
      orientacion_(orientacion),
      vistaPrevia_(vistaPrevia),
      editable_(editable),
      registro_(std::make_shared<Registro>(*this)),
      buzon_(std::make_shared<BuzonCuadros>()),
      aviso_(std::make_shared<plataforma::AvisoHilos>()) {
  if (aviso_->descriptor() >= 0) {
    notificador_ = std::make_unique<QSocketNotifier>(aviso_->descriptor(), QSocketNotifier::Read);
    connect(notificador_.get(), &QSocketNotifier::activated, this, [this] {
      // Consumed before the frame is taken: a frame deposited in between wakes the view again.
      aviso_->consumir();
      recogerCuadro();
    });
  } else {
    // No descriptor left for the wake-up: the view looks for the newest frame at the display's pace instead.
    auto* reloj = new QTimer(this);
    connect(reloj, &QTimer::timeout, this, &PantallaLienzo::recogerCuadro);
    reloj->start(16);
  }
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(16, 9);
  if (auto m = motor_.lock()) m->registrarVista(registro_);
}

PantallaLienzo::~PantallaLienzo() {
  if (auto m = motor_.lock()) m->retirarVista(registro_.get());
  desconectar();
  // A render thread may still hold a frame it took before the cancel; the
  // closed hand-over makes it drop that frame instead of waking this view.
  buzon_->cerrar();
}

void PantallaLienzo::conectar() {
  auto motor = motor_.lock();
  // The engine reconnects every view after a studio switch, including those
  // of a hidden pane, which must stay off their canvas.
  if (!motor || !isVisible()) return;
  const auto& lienzo = motor->compositor().lienzo(orientacion_);
  if (lienzo == lienzoSuscrito_ && suscripcion_) return;
  desconectar();
  lienzoSuscrito_ = lienzo;
  std::weak_ptr<BuzonCuadros> buzon = buzon_;
  auto alCuadro = [buzon, aviso = aviso_](std::shared_ptr<plataforma::BufferPixeles> cuadro, double) {
    auto b = buzon.lock();
    if (!b) return;
    // A write to a descriptor: no lock the main thread holds, nothing that waits for it. The wake-up is
    // shared, so it is still there for a callback that outlives the view.
    b->depositar(std::move(cuadro), [&] { aviso->avisar(); });
  };
  suscripcion_ = lienzo->suscribir(FormatoPixelComposicion::bgra, vistaPrevia_, std::move(alCuadro));
}

void PantallaLienzo::desconectar() {
  if (suscripcion_ && lienzoSuscrito_) lienzoSuscrito_->cancelarSuscripcion(*suscripcion_);
  suscripcion_.reset();
}

void PantallaLienzo::recogerCuadro() {
  if (auto c = buzon_->tomar()) {
    cuadro_ = std::move(c);
    // A source's size may arrive after its item was outlined (a picture decoded in the background), and no
    // change of the documents announces it: the outline follows it here.
    if (esquinas_ && tamanoSeleccionado() != tamanoContorno_) dibujarSeleccion();
    update();
  }
}

std::optional<Tamano> PantallaLienzo::tamanoSeleccionado() const {
  auto motor = motor_.lock();
  if (!motor || !editable_) return std::nullopt;
  auto item = motor->elementoSeleccionadoRender(orientacion_);
  if (!item) return std::nullopt;
  return MotorTravia::tamanoElemento(*item);
}

int PantallaLienzo::cuadrosRetenidos() const { return (cuadro_ ? 1 : 0) + (buzon_->hayPendiente() ? 1 : 0); }

EncajeLienzo PantallaLienzo::encaje() const {
  const Tamano area{static_cast<double>(width()), static_cast<double>(height())};
  auto motor = motor_.lock();
  if (!motor) return {0, 0, area.ancho, area.alto, 1};
  const auto f = motor->formato(orientacion_);
  return encajeLienzo(area, {static_cast<double>(f.ancho), static_cast<double>(f.alto)});
}

void PantallaLienzo::dibujarSeleccion() {
  esquinas_.reset();
  tamanoContorno_ = tamanoSeleccionado();
  if (auto motor = motor_.lock(); motor && editable_) {
    if (auto item = motor->elementoSeleccionadoRender(orientacion_)) {
      const auto e = encaje();
      const auto esquinas = item->esquinasEnLienzo(static_cast<double>(motor->formato(orientacion_).alto));
      std::array<QPointF, 4> enVista;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto v = e.aVista(esquinas[i]);
        enVista[i] = {v.x, v.y};
      }
      esquinas_ = enVista;
    }
  }
  update();
}

void PantallaLienzo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (motor_.expired()) return;
  if (cuadro_) {
    // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on this byte
    // order; the frame is drawn in place, without a copy.
    const QImage imagen(cuadro_->plano(0), cuadro_->ancho(), cuadro_->alto(),
                        static_cast<qsizetype>(cuadro_->paso(0)), QImage::Format_ARGB32_Premultiplied);
    const auto e = encaje();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(e.x, e.y, e.ancho, e.alto), imagen);
  }
  if (!esquinas_) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rojoSeleccion, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(esquinas_->data(), 4);
  p.setBrush(rojoSeleccion);
  for (const auto& c : *esquinas_) p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
}

void PantallaLienzo::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  conectar();
  dibujarSeleccion();
}

void PantallaLienzo::hideEvent(QHideEvent* evento) {
  QWidget::hideEvent(evento);
  desconectar();
}

void PantallaLienzo::resizeEvent(QResizeEvent* evento) {
  QWidget::resizeEvent(evento);
  dibujarSeleccion();
}

void PantallaLienzo::mousePressEvent(QMouseEvent* evento) {
  evento->accept();
  auto motor = motor_.lock();
  if (!editable_ || !motor) return;
  const QPointF v = evento->position();
  const Punto p = encaje().aLienzo({v.x(), v.y()});
  if (evento->button() == Qt::LeftButton) {
    pulsar(motor, p);
  } else if (evento->button() == Qt::RightButton) {
    menuContextual(motor, p, evento->globalPosition().toPoint());
  }
}

void PantallaLienzo::pulsar(const std::shared_ptr<MotorTravia>& motor, Punto p) {
  motor->establecerLienzoEditado(orientacion_);
  const double radio = encaje().radio();
  const double altoLienzo = static_cast<double>(motor->formato(orientacion_).alto);
  // The selected item's handles come first, even over another item.
  if (auto item = motor->elementoSeleccionadoRender(orientacion_); item && !item->bloqueado) {
    const auto esquinas = item->esquinasEnLienzo(altoLienzo);
    for (int i = 0; i < 4; ++i) {
      const auto& c = esquinas[static_cast<std::size_t>(i)];
      if (std::hypot(p.x - c.x, p.y - c.y) < radio) {
        arrastre_ = InicioArrastre{p, item->posicion, item->escala, i, MotorTravia::tamanoElemento(*item)};
        return;
      }
    }
  }
  motor->seleccionarEnLienzo(orientacion_, p);
  if (auto item = motor->elementoSeleccionadoRender(orientacion_); item && !item->bloqueado) {
    arrastre_ = InicioArrastre{p, item->posicion, item->escala, std::nullopt, MotorTravia::tamanoElemento(*item)};
  }
  dibujarSeleccion();
}

void PantallaLienzo::menuContextual(const std::shared_ptr<MotorTravia>& motor, Punto p, QPoint global) {
  motor->establecerLienzoEditado(orientacion_);
  motor->seleccionarEnLienzo(orientacion_, p);
  dibujarSeleccion();
  const auto entradas = motor->menuElemento(orientacion_);
  if (entradas.empty()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  llenarMenu(*menu, entradas);
  menu->popup(global);
}

void PantallaLienzo::mouseMoveEvent(QMouseEvent* evento) {
  evento->accept();
  auto motor = motor_.lock();
  if (!arrastre_ || !motor) return;
  auto item = motor->elementoSeleccionadoRender(orientacion_);
  if (!item) return;
  const auto f = motor->formato(orientacion_);
  const auto e = encaje();
  const QPointF v = evento->position();
  const auto r = arrastrar(*arrastre_, e.aLienzo({v.x(), v.y()}), evento->modifiers().testFlag(Qt::ShiftModifier),
                           {static_cast<double>(f.ancho), static_cast<double>(f.alto)}, e.radio());
  Compositor::modificar([&] {
    item->posicion = r.posicion;
    item->escala = r.escala;
  });
  dibujarSeleccion();
}

void PantallaLienzo::mouseReleaseEvent(QMouseEvent* evento) {
  evento->accept();
  if (evento->button() != Qt::LeftButton) return;
  auto motor = motor_.lock();
  // Also after a click without movement: the item's transform is written back either way.
  if (arrastre_ && motor) motor->guardarTransformacionSeleccionada(orientacion_);
  arrastre_.reset();
}

void PantallaLienzo::keyPressEvent(QKeyEvent* evento) {
  auto motor = motor_.lock();
  if (!motor) {
    evento->accept();
    return;
  }
  const double paso = evento->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
  switch (evento->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      motor->quitarSeleccionado(orientacion_);
      break;
    case Qt::Key_Left:
      motor->moverSeleccionado(orientacion_, -paso, 0);
      break;
    case Qt::Key_Right:
      motor->moverSeleccionado(orientacion_, paso, 0);
      break;
    case Qt::Key_Down:
      motor->moverSeleccionado(orientacion_, 0, paso);
      break;
    case Qt::Key_Up:
      motor->moverSeleccionado(orientacion_, 0, -paso);
      break;
    default:
      QWidget::keyPressEvent(evento);
      break;
  }
  dibujarSeleccion();
}

}  // namespace travia
