/*
 * Builds the line of labels at the foot of the window and keeps it current along two separate
 * paths. A one-second timer drives muestrear(), which rewrites the load and render figures, while
 * a change notice carrying estadoVivo drives actualizarDestinos(), which matches the destination
 * groups to the running streams. Both read through the context, which is held by reference and so
 * has to outlive the widget.
 */
#include "ui/main/shell/BarraEstado.h"

#include <QHBoxLayout>
#include <QLabel>

#include <fmt/format.h>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Marca.h"
#include "foundation/UsoCPU.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"
#include "ui/main/shell/EstadoDestinos.h"

namespace travia {

namespace {

QLabel* secundaria(const QString& texto, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  l->setPalette(p);
  return l;
}

}  // namespace

QString BarraEstado::textoCPU(double porcentaje) { return aQ(fmt::format("CPU {:.1f} %", porcentaje)); }

// With fpsReales 59.94, a target of 60, 3.27 ms and 2 skipped frames, the text reads "60/60 fps ·
// 3.3 ms · 2 saltados" before translation.
QString BarraEstado::textoEstadisticas(const EstadisticasRenderLienzo& e) {
  return TQ("{0}/{1} fps · {2} ms · {3} saltados", fmt::format("{:.0f}", e.fpsReales), e.fpsObjetivo,
            fmt::format("{:.1f}", e.tiempoRenderPromedioMs), e.cuadrosSaltados);
}

BarraEstado::BarraEstado(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  setFont(Paleta::letra(10));
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(12, 5, 12, 5);
  fila->setSpacing(14);
  destinos_ = new QHBoxLayout;
  destinos_->setContentsMargins(0, 0, 0, 0);
  destinos_->setSpacing(14);
  fila->addLayout(destinos_);
  sinTransmitir_ = secundaria(TQ("Sin transmitir"), this);
  fila->addWidget(sinTransmitir_);
  fila->addStretch(1);
  cpu_ = secundaria(textoCPU(0), this);
  fila->addWidget(cpu_);
  estadisticas_ = secundaria(textoEstadisticas({}), this);
  fila->addWidget(estadisticas_);
  version_ = secundaria(TQ("Versión {0}", Marca::version()), this);
  fila->addWidget(version_);

  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::estadoVivo)) actualizarDestinos();
  });
  // The signal reports only later changes, so a stream that is already running needs this first
  // pass.
  actualizarDestinos();
  connect(&temporizador_, &QTimer::timeout, this, &BarraEstado::muestrear);
  temporizador_.start(1000);
}

void BarraEstado::muestrear() {
  cpu_->setText(textoCPU(UsoCPU::porcentaje()));
  estadisticas_->setText(textoEstadisticas(contexto_.motor->compositor().horizontal->estadisticas()));
}

void BarraEstado::actualizarDestinos() {
  std::vector<std::shared_ptr<Multitransmision>> actuales;
  std::vector<Orientacion> lienzos;
  for (const auto o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& m = contexto_.control->multitransmisiones();
    if (auto it = m.find(o); it != m.end() && it->second) {
      actuales.push_back(it->second);
      lienzos.push_back(o);
    }
  }
  // Both lists run horizontal then vertical, so index i pairs like with like. Differing lengths,
  // say one group and two streams, end the check before grupos_ is indexed past its end.
  bool iguales = actuales.size() == grupos_.size();
  for (std::size_t i = 0; iguales && i < actuales.size(); ++i) {
    iguales = grupos_[i]->multitransmision() == actuales[i];
  }
  // Only a new set of streams builds new groups; a group follows its own stream's figures.
  if (!iguales) {
    for (auto* g : grupos_) {
      // deleteLater() waits for the event loop, so the old group is hidden at once to free its
      // place in the row.
      g->hide();
      g->deleteLater();
    }
    grupos_.clear();
    for (std::size_t i = 0; i < actuales.size(); ++i) {
      // Held weakly so that the group's callback does not keep the control alive; once it is gone
      // the count reads 0.
      const std::weak_ptr<ControlVivo> control = contexto_.control;
      auto* g = new EstadoDestinos(actuales[i], this, [control, o = lienzos[i]](const Uuid& destino) -> std::int64_t {
        const auto c = control.lock();
        return c ? c->descartesAlAire(o, destino) : 0;
      });
      destinos_->addWidget(g);
      grupos_.push_back(g);
    }
  }
  sinTransmitir_->setVisible(actuales.empty());
}

}  // namespace travia
