/*
 * Runs the streaming, recording, pause, studio mode and settings buttons. A click only sends a
 * request to the engine or to its live control; it never touches a button's text or lit state.
 * Those change in actualizar(), which reads the engine again when the bridge reports a change in
 * live state or profile. Streaming alone takes a detour through a confirmation, built by a static
 * function from the profile.
 */
#include "ui/main/docks/PanelControles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Enumeracion.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/BotonDJ.h"
#include "ui/kit/Paleta.h"

namespace travia {

Pregunta PanelControles::confirmacion(bool iniciar, const Perfil& perfil) {
  // Stopping names no destinations, so `perfil` goes unread on this branch.
  if (!iniciar) {
    return {TQ("¿Detener la transmisión?"), TQ("Se cortará la transmisión en todas las plataformas."),
            {TQ("Cancelar"), TQ("Detener")}};
  }
  QString lista;
  for (const auto& d : perfil.destinos) {
    if (!d.activo) continue;
    // Testing the text built so far, not the position, keeps skipped destinations from leaving
    // stray commas: with A and C active and B inactive between them, the list is A, one comma,
    // then C, each with its canvas in brackets.
    if (!lista.isEmpty()) lista += QStringLiteral(", ");
    lista += aQ(d.nombre) + QStringLiteral(" (") + TQ(textoDe(d.lienzo)).toLower() + QStringLiteral(")");
  }
  // The order of the buttons matters: alPulsarTransmision() goes ahead only on answer 1, the
  // second one, so both questions keep cancel first.
  return {TQ("¿Iniciar la transmisión?"), TQ("Se transmitirá a: {0}", lista.toStdString()),
          {TQ("Cancelar"), TQ("Iniciar")}};
}

PanelControles::PanelControles(ContextoVentana& contexto, QWidget* padre) : Panel(padre), contexto_(contexto) {
  auto* pila = contenido();
  pila->setSpacing(6);
  pila->addWidget(new CabeceraPanel(TQ("CONTROLES"), this));
  transmision_ = new BotonDJ(QString(), {.color = Paleta::rojo(), .ancho = {}, .alto = 34, .letra = 11}, this);
  connect(transmision_, &BotonDJ::clicked, this, &PanelControles::alPulsarTransmision);
  pila->addWidget(transmision_);

  auto* filaGrabacion = new QHBoxLayout;
  filaGrabacion->setSpacing(4);
  grabacion_ = new BotonDJ(QString(), {.color = Paleta::naranja(), .ancho = {}, .alto = 30, .letra = 9.5}, this);
  connect(grabacion_, &BotonDJ::clicked, this, [this] {
    // The engine is asked at the moment of the click, so the choice does not depend on the caption
    // shown.
    if (contexto_.motor->grabando()) {
      contexto_.control->detenerGrabacion();
    } else {
      contexto_.control->iniciarGrabacion();
    }
  });
  filaGrabacion->addWidget(grabacion_);
  pausa_ = new BotonDJ(QString(), {.color = Paleta::naranja(), .ancho = 34, .alto = 30, .letra = 10.5}, this);
  connect(pausa_, &BotonDJ::clicked, this, [this] { contexto_.control->alternarPausaGrabacion(); });
  filaGrabacion->addWidget(pausa_);
  pila->addLayout(filaGrabacion);

  modoEstudio_ = new BotonDJ(TQ("MODO ESTUDIO"), {.color = Paleta::deckA(), .ancho = {}, .alto = 26, .letra = 9.5}, this);
  connect(modoEstudio_, &BotonDJ::clicked, this, [this] { contexto_.motor->alternarModoEstudio(); });
  pila->addWidget(modoEstudio_);
  ajustes_ = new BotonDJ(TQ("AJUSTES"), {.color = Qt::white, .ancho = {}, .alto = 26, .letra = 9.5}, this);
  connect(ajustes_, &BotonDJ::clicked, this, [this] { contexto_.motor->establecerMostrarAjustes(true); });
  pila->addWidget(ajustes_);
  pila->addStretch(1);

  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::estadoVivo | Aspectos::perfil)) actualizar();
  });
  // The streaming, recording and pause buttons were created with empty text; this call labels them
  // without waiting for a first change.
  actualizar();
}

void PanelControles::actualizar() {
  const auto& vivo = contexto_.motor->estadoVivo();
  transmision_->setText(vivo.transmitiendo ? TQ("DETENER TRANSMISIÓN") : TQ("INICIAR TRANSMISIÓN"));
  transmision_->establecerActivo(vivo.transmitiendo);
  grabacion_->setText(vivo.grabando ? TQ("DETENER GRABACIÓN") : TQ("INICIAR GRABACIÓN"));
  grabacion_->establecerActivo(vivo.grabando);
  // Pause makes sense only during a recording, so its button is hidden the rest of the time.
  pausa_->setVisible(vivo.grabando);
  // Symbols, the same in every language.
  pausa_->setText(vivo.grabacionPausada ? QStringLiteral("▶") : QStringLiteral("❚❚"));
  pausa_->setToolTip(vivo.grabacionPausada ? TQ("Reanudar grabación") : TQ("Pausar grabación"));
  pausa_->establecerActivo(vivo.grabacionPausada);
  // Studio mode is a profile option, not part of the live state, which is why the panel also
  // listens for profile changes.
  modoEstudio_->establecerActivo(contexto_.motor->perfil().general.modoEstudio);
}

void PanelControles::alPulsarTransmision() {
  auto& motor = *contexto_.motor;
  const bool iniciar = !motor.transmitiendo();
  const auto& perfil = motor.perfil();
  // Without an active destination there is nothing to ask about: the start itself says what is missing and
  // opens the settings.
  const bool alguno =
      std::any_of(perfil.destinos.begin(), perfil.destinos.end(), [](const auto& d) { return d.activo; });
  // Each direction has its own option. Starting with confirmarAlIniciar on but no active
  // destination gives false and goes straight to the start; stopping looks at confirmarAlDetener
  // alone.
  const bool preguntar = iniciar ? perfil.general.confirmarAlIniciar && alguno : perfil.general.confirmarAlDetener;
  if (preguntar) {
    // Streaming goes on while the question is open.
    if (contexto_.costuras->preguntar(window(), confirmacion(iniciar, motor.perfil())) != 1) return;
  }
  if (iniciar) {
    contexto_.control->iniciarTransmision();
  } else {
    contexto_.control->detenerTransmision();
  }
}

}  // namespace travia
