/*
 * Draws a stereo level meter and drives all visible meters from one shared timer. Showing a meter
 * registers it with the clock, and hiding or destroying it takes it out; the timer runs only while
 * the list has entries. Each tick asks the meters to repaint, and painting takes one reading from
 * the channel, turns it into coloured spans with tramos and fills them in order.
 */
#include "ui/main/docks/MedidorCanal.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/CanalAudioMezcla.h"
#include "ui/kit/Paleta.h"

namespace travia {

namespace {

// Integer division gives 33 ms.
constexpr int periodoMs = 1000 / 30;

// The one 30 Hz clock of the meters on screen; it runs only while one is
// shown. It belongs to the application object, so it never outlives Qt.
// Thread: main thread.
class RelojMedidores : public QObject {
 public:
  static RelojMedidores* compartido(bool crear) {
    // The application object owns the clock, and the QPointer turns null when it is deleted, so no
    // stale pointer stays in this static. With crear false, an absent clock is not created.
    static QPointer<RelojMedidores> r;
    if (!r && crear && QCoreApplication::instance()) r = new RelojMedidores(QCoreApplication::instance());
    return r.data();
  }
  void agregar(MedidorCanal* m) {
    // A meter registered twice is kept once. The list holds plain pointers, so a meter must leave
    // it before it dies.
    if (std::find(medidores_.begin(), medidores_.end(), m) == medidores_.end()) medidores_.push_back(m);
    if (!temporizador_.isActive()) temporizador_.start();
  }
  void quitar(MedidorCanal* m) {
    std::erase(medidores_, m);
    if (medidores_.empty()) temporizador_.stop();
  }
  bool contiene(const MedidorCanal* m) const {
    return temporizador_.isActive() && std::find(medidores_.begin(), medidores_.end(), m) != medidores_.end();
  }

 private:
  explicit RelojMedidores(QObject* padre) : QObject(padre) {
    temporizador_.setInterval(periodoMs);
    connect(&temporizador_, &QTimer::timeout, this, [this] {
      // update() only schedules a paint, so no meter is drawn, and the list does not change,
      // inside this loop.
      for (MedidorCanal* m : medidores_) m->update();
    });
  }
  QTimer temporizador_;
  std::vector<MedidorCanal*> medidores_;
};

struct Zona {
  double bajo;
  double alto;
  QColor color;
};

QColor conAlfa(QColor c, double alfa) {
  c.setAlphaF(static_cast<float>(alfa));
  return c;
}

}  // namespace

MedidorCanal::MedidorCanal(std::weak_ptr<CanalAudioMezcla> canal, QWidget* padre)
    : QWidget(padre), canal_(std::move(canal)) {
  setFixedHeight(9);
}

MedidorCanal::~MedidorCanal() {
  // The base destructor can no longer reach this class's hideEvent, so a meter destroyed while
  // visible has to leave the clock here.
  if (auto* r = RelojMedidores::compartido(false)) r->quitar(this);
}

bool MedidorCanal::refrescando() const {
  const auto* r = RelojMedidores::compartido(false);
  return r && r->contiene(this);
}

double MedidorCanal::xDe(double db, double ancho) {
  // NaN reads as silence rather than poisoning the geometry.
  const double f = std::isnan(db) ? 0.0 : std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
  return ancho * f;
}

std::vector<MedidorCanal::Tramo> MedidorCanal::tramos(const LecturaMedidorAudio& l, double ancho, double alto) {
  const std::array<Zona, 3> zonas{Zona{-60, -20, Paleta::verde()}, Zona{-20, -9, Paleta::amarillo()},
                                  Zona{-9, 0, Paleta::rojo()}};
  std::vector<Tramo> r;
  // At most ten spans per side: three for each of the three zones, plus the tick.
  r.reserve(20);
  const double fila = alto / 2.0;
  for (std::size_t i = 0; i < 2; ++i) {
    const double y = static_cast<double>(i) * fila;
    // One unit less than the row leaves a gap between the two sides.
    const double h = fila - 1.0;
    const double rms = l.rmsDB[i];
    const double pico = l.picoMostradoDB[i];
    const double retencion = l.retencionPicoDB[i];
    auto tramo = [&](double desde, double hasta, const QColor& c) {
      const double x0 = xDe(desde, ancho);
      r.push_back({QRectF(x0, y, xDe(hasta, ancho) - x0, h), c});
    };
    // Each bar is cut at the zone borders. A peak of −12 dB fills green up to −20, yellow from −20
    // to −12 and no red. The faint zone comes first, then the peak, then the opaque RMS bar,
    // because later spans cover earlier ones.
    for (const Zona& z : zonas) {
      tramo(z.bajo, z.alto, conAlfa(z.color, 0.15));
      const double p = pico < z.alto ? pico : z.alto;
      if (p > z.bajo) tramo(z.bajo, p, conAlfa(z.color, 0.55));
      const double q = rms < z.alto ? rms : z.alto;
      if (q > z.bajo) tramo(z.bajo, q, z.color);
    }
    // Two units wide and centred on the level; at −60 dB or below there is no tick.
    if (retencion > -60.0) r.push_back({QRectF(xDe(retencion, ancho) - 1.0, y, 2.0, h), Qt::white});
  }
  return r;
}

void MedidorCanal::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 128));
  // The channel is held only for the length of this paint.
  const auto canal = canal_.lock();
  if (!canal) return;
  // One copy under the meter's own lock; the drawing holds none.
  const LecturaMedidorAudio lectura = canal->lecturaMedidor();
  for (const Tramo& t : tramos(lectura, width(), height())) p.fillRect(t.rect, t.color);
}

void MedidorCanal::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (auto* r = RelojMedidores::compartido(true)) r->agregar(this);
}

void MedidorCanal::hideEvent(QHideEvent* evento) {
  QWidget::hideEvent(evento);
  if (auto* r = RelojMedidores::compartido(false)) r->quitar(this);
}

}  // namespace travia
