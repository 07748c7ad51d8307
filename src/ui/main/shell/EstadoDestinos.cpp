/*
 * Fills a row with one group of widgets per streaming destination and keeps it current from the
 * multistream's statistics. The constructor subscribes to the statistics signal and runs a first
 * pass. Each later publication runs the same pass, which builds a group for an id not yet in the
 * map and then rewrites its dot, text, loss count and tooltip. Colour and text come from two
 * static functions that depend only on the figures passed in.
 */
#include "ui/main/shell/EstadoDestinos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <fmt/format.h>

#include "streaming/multistream/Multitransmision.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/RotuloCausa.h"

namespace travia {

namespace {

class PuntoEstado final : public QWidget {
 public:
  explicit PuntoEstado(QWidget* padre) : QWidget(padre) { setFixedSize(8, 8); }
  void establecerColor(QColor c) {
    // Every publication sets the colour again, so an unchanged one returns before asking for a
    // repaint.
    if (c == color_) return;
    color_ = c;
    update();
  }
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
  }

 private:
  QColor color_ = Paleta::naranja();
};

}  // namespace

// The order decides: difficulties are tested first because a client can still be transmitting
// while its server is silent. Transmitting with 7.6 s unacknowledged gives orange, with 4.9 s
// green.
QColor EstadoDestinos::colorDe(const EstadisticasClienteRTMP& e) {
  if (e.conDificultades()) return Paleta::naranja();
  if (e.estado.caso() == EstadoClienteRTMP::Caso::transmitiendo) return Paleta::verde();
  if (e.estado.esError()) return Paleta::rojo();
  return Paleta::naranja();
}

QString EstadoDestinos::valorDe(const EstadisticasClienteRTMP& e) {
  // fmt never reads the process locale: a decimal comma cannot appear.
  if (e.estado.caso() == EstadoClienteRTMP::Caso::transmitiendo && !e.conDificultades()) {
    return aQ(fmt::format("{:.0f} kbps", e.kbps));
  }
  return aQ(e.descripcion());
}

EstadoDestinos::EstadoDestinos(std::shared_ptr<Multitransmision> multitransmision, QWidget* padre,
                               PerdidosAntes perdidosAntes)
    : QWidget(padre), mt_(std::move(multitransmision)), perdidosAntes_(std::move(perdidosAntes)) {
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 0, 0, 0);
  fila->setSpacing(10);
  // The QPointer turns null once the widget is destroyed, so a signal arriving later does nothing.
  QPointer<EstadoDestinos> yo(this);
  cambios_ = mt_->cambioEstadisticas().conectar([yo](const Multitransmision::EstadisticasPorDestino&) {
    if (yo) yo->actualizar();
  });
  // Without this first pass the row would stay empty until the next publication.
  actualizar();
}

void EstadoDestinos::actualizar() {
  auto* fila = static_cast<QHBoxLayout*>(layout());
  for (const auto& [destino, e] : mt_->estadisticas()) {
    auto it = entradas_.find(destino.id);
    if (it == entradas_.end()) {
      auto* contenedor = new QWidget(this);
      auto* caja = new QHBoxLayout(contenedor);
      caja->setContentsMargins(0, 0, 0, 0);
      caja->setSpacing(4);
      // The container owns these widgets through Qt's parenting; the map only keeps plain pointers
      // to them.
      Entrada nueva{contenedor,
                    new PuntoEstado(contenedor),
                    new QLabel(contenedor),
                    new RotuloCausa(contenedor),
                    new QLabel(contenedor),
                    QColor()};
      QFont negrita = nueva.nombre->font();
      negrita.setBold(true);
      nueva.nombre->setFont(negrita);
      nueva.nombre->setText(aQ(destino.nombre));
      QPalette naranja = nueva.perdidos->palette();
      naranja.setColor(QPalette::WindowText, Paleta::naranja());
      nueva.perdidos->setPalette(naranja);
      // The casts give the list the single element type that auto needs to deduce it.
      for (auto* w : {nueva.punto, static_cast<QWidget*>(nueva.nombre), static_cast<QWidget*>(nueva.valor),
                      static_cast<QWidget*>(nueva.perdidos)}) {
        caja->addWidget(w);
      }
      fila->addWidget(contenedor);
      it = entradas_.emplace(destino.id, nueva).first;
    }
    auto& en = it->second;
    en.color = colorDe(e);
    static_cast<PuntoEstado*>(en.punto)->establecerColor(en.color);
    en.valor->setText(valorDe(e));
    // Adds both sources of loss: 3 from the client and 2 from the callback show "· 5 perdidos". An
    // empty callback counts as 0, and a total of 0 hides the label.
    const std::int64_t perdidos = e.fotogramasPerdidos + (perdidosAntes_ ? perdidosAntes_(destino.id) : 0);
    en.perdidos->setVisible(perdidos >= 1);
    if (perdidos >= 1) en.perdidos->setText(TQ("· {0} perdidos", perdidos));
    en.fila->setToolTip(aQ(e.descripcion()));
  }
}

}  // namespace travia
