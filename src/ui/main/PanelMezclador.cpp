/*
 * Keeps a scrolling list of channel strips in step with the engine's visible channels. The
 * constructor builds the list and fills it once, and later engine changes run the same update
 * again. That update works from a map of strips by channel id: it first drops strips whose channel
 * is gone or replaced, then creates, orders and refreshes the rest.
 */
#include "ui/main/PanelMezclador.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/TextoQt.h"
#include "ui/main/CanalVista.h"
#include "ui/main/ContextoVentana.h"
#include "ui/main/PuenteMotor.h"

namespace travia {

PanelMezclador::PanelMezclador(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  contenido()->setSpacing(4);
  contenido()->addWidget(new CabeceraPanel(TQ("MEZCLADOR DE AUDIO"), this));

  desplazamiento_ = new QScrollArea(this);
  desplazamiento_->setFrameShape(QFrame::NoFrame);
  desplazamiento_->setWidgetResizable(true);
  desplazamiento_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  desplazamiento_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* interior = new QWidget;
  lista_ = new QVBoxLayout(interior);
  lista_->setContentsMargins(0, 0, 0, 0);
  lista_->setSpacing(8);
  pista_ = new QLabel(TQ("Sin fuentes de audio. Activa el micrófono o el audio del escritorio en Ajustes > Audio."));
  pista_->setWordWrap(true);
  pista_->setAlignment(Qt::AlignHCenter);
  pista_->setFont(Paleta::letra(10));
  QPalette p = pista_->palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  pista_->setPalette(p);
  lista_->addWidget(pista_);
  lista_->addStretch(1);
  desplazamiento_->setWidget(interior);
  contenido()->addWidget(desplazamiento_, 1);

  actualizar();
  // Passing this as the context object ends the connection when the panel is destroyed, so the
  // lambda never runs on a dead panel.
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    // Volumes also change from the settings window (profile) and the documents (collection).
    if (contiene(aspectos, Aspectos::canales) || contiene(aspectos, Aspectos::coleccion) ||
        contiene(aspectos, Aspectos::perfil)) {
      actualizar();
    }
  });
}

void PanelMezclador::actualizar() {
  // One snapshot serves both loops, so they agree on which channels exist.
  const auto canales = contexto_.motor->canalesVisibles();
  std::set<std::string> vigentes;
  for (const auto& c : canales) vigentes.insert(c->id());
  for (auto it = porId_.begin(); it != porId_.end();) {
    // A channel object replaced under the same id (its source was built again) needs a new strip.
    const bool sigue = vigentes.contains(it->first) &&
                       std::any_of(canales.begin(), canales.end(), [&](const auto& c) { return c == it->second->canal(); });
    if (sigue) {
      ++it;
      continue;
    }
    lista_->removeWidget(it->second);
    // Leaving the layout does not hide a widget, and deleteLater keeps it alive until the event
    // loop runs again, so it would still be painted until then.
    it->second->hide();
    it->second->deleteLater();
    it = porId_.erase(it);
  }
  int indice = 0;
  for (const auto& c : canales) {
    // An id already in the map keeps its strip; a new one gets an entry to fill in the next line.
    auto [it, nueva] = porId_.try_emplace(c->id(), nullptr);
    if (nueva) it->second = new CanalVista(contexto_.motor, c);
    // A new strip has index -1, so it is inserted too. Going from A, B, C to C, A, B moves only C,
    // to index 0; A and B are then already at 1 and 2. The hint and the stretch are pushed behind
    // the strips.
    if (lista_->indexOf(it->second) != indice) {
      lista_->removeWidget(it->second);
      lista_->insertWidget(indice, it->second);
    }
    it->second->actualizar();
    ++indice;
  }
  pista_->setVisible(canales.empty());
}

std::vector<CanalVista*> PanelMezclador::tiras() const {
  std::vector<CanalVista*> r;
  for (int i = 0; i < lista_->count(); ++i) {
    // The cast skips the hint label and the stretch, whose item has no widget.
    if (auto* t = qobject_cast<CanalVista*>(lista_->itemAt(i)->widget())) r.push_back(t);
  }
  return r;
}

}  // namespace travia
