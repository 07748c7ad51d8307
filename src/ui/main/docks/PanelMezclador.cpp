/*
 * Keeps one strip per visible audio channel, in the order the engine gives them. Each relevant
 * change from the bridge leads to actualizar(), which matches strips to channel ids and then
 * refreshes them all. A strip is tied to one channel object as well as to its id, so both are
 * compared when deciding whether to keep it.
 */
#include "ui/main/docks/PanelMezclador.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/ListaDesplazable.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Rotulos.h"
#include "ui/main/docks/CanalVista.h"

namespace travia {

PanelMezclador::PanelMezclador(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  contenido()->setSpacing(4);
  contenido()->addWidget(new CabeceraPanel(TQ("MEZCLADOR DE AUDIO"), this));

  const auto lista = crearListaDesplazable(this, 8);
  desplazamiento_ = lista.area;
  lista_ = lista.columna;
  tiras_ = ListaPorId<std::string, CanalVista>(lista_);
  pista_ = crearLeyenda(TQ("Sin fuentes de audio. Activa el micrófono o el audio del escritorio en Ajustes > Audio."), this);
  pista_->setAlignment(Qt::AlignHCenter);
  lista_->addWidget(pista_);
  lista_->addStretch(1);
  contenido()->addWidget(desplazamiento_, 1);

  actualizar();
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    // Volumes also change from the settings window (profile) and the documents (collection).
    if (contiene(aspectos, Aspectos::canales) || contiene(aspectos, Aspectos::coleccion) ||
        contiene(aspectos, Aspectos::perfil)) {
      actualizar();
    }
  });
}

void PanelMezclador::actualizar() {
  const auto canales = contexto_.motor->canalesVisibles();
  std::vector<std::string> ids;
  // Lets the two callbacks below get from an id to its channel. It is filled together with `ids`,
  // so at() finds every id listed there; should two channels share an id, emplace keeps the first.
  std::map<std::string, std::shared_ptr<CanalAudioMezcla>> porId;
  for (const auto& c : canales) {
    ids.push_back(c->id());
    porId.emplace(c->id(), c);
  }
  tiras_.sincronizar(
      ids, [&](const std::string& id) { return new CanalVista(contexto_.motor, porId.at(id)); },
      // A channel object replaced under the same id (its source was built again) needs a new strip.
      [&](const std::string& id, CanalVista* t) { return t->canal() == porId.at(id); });
  // Strips that were kept also need this, since their volumes may have changed while the channel
  // object stayed the same.
  for (CanalVista* t : tiras_.enOrden()) t->actualizar();
  pista_->setVisible(canales.empty());
}

std::vector<CanalVista*> PanelMezclador::tiras() const { return tiras_.enOrden(); }

}  // namespace travia
