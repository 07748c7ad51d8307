#include "ui/main/docks/PanelTransiciones.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paleta.h"

namespace travia {
namespace {

// A negative length is no transition the operator can mean (it plays as a cut), and the largest whole number
// below 2^63 a double holds is the longest the profile's 64-bit milliseconds keep as typed.
constexpr double kDuracionMayor = 0x1p63 - 1024;

}  // namespace

PanelTransiciones::PanelTransiciones(ContextoVentana& contexto, QWidget* padre)
    : Panel(padre), contexto_(contexto) {
  contenido()->setSpacing(8);
  contenido()->addWidget(new CabeceraPanel(TQ("TRANSICIONES DE ESCENA"), this));

  tipo_ = new QComboBox(this);
  for (const TipoTransicion& t : CatalogoTransiciones::tipos()) {
    tipo_->addItem(TQ(t.nombreTipo), QString::fromUtf8(t.tipoID.data(), static_cast<qsizetype>(t.tipoID.size())));
  }
  contenido()->addWidget(tipo_);

  auto* fila = new QHBoxLayout;
  auto* etiqueta = new QLabel(TQ("Duración"), this);
  etiqueta->setFont(Paleta::letra(10));
  // Whole milliseconds: a thousand may be typed grouped, a fraction is rounded.
  duracion_ = new CampoNumero(0, this);
  duracion_->establecerRango(0, kDuracionMayor);
  duracion_->setFixedWidth(60);
  auto* ms = new QLabel(QStringLiteral("ms"), this);
  ms->setFont(Paleta::letra(10));
  fila->addWidget(etiqueta);
  fila->addWidget(duracion_);
  fila->addWidget(ms);
  fila->addStretch(1);
  contenido()->addLayout(fila);
  contenido()->addStretch(1);

  actualizar();
  connect(tipo_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (cargando_ || i < 0) return;
    const std::string id = tipo_->itemData(i).toString().toStdString();
    contexto_.motor->modificarPerfil([&](Perfil& p) { p.general.transicion = id; });
  });
  duracion_->alConfirmar = [this](double v) { fijarDuracion(v); };
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::perfil)) actualizar();
  });
}

void PanelTransiciones::actualizar() {
  const auto& g = contexto_.motor->perfil().general;
  cargando_ = true;
  tipo_->setCurrentIndex(tipo_->findData(QString::fromStdString(g.transicion)));
  cargando_ = false;
  // The field is left alone while the operator types in it.
  duracion_->establecerValor(static_cast<double>(g.duracionTransicionMs));
}

void PanelTransiciones::fijarDuracion(double ms) {
  // The field says so when it brings a number within its range; one that does not read never gets here.
  if (std::isnan(ms)) return;
  const auto v = static_cast<std::int64_t>(std::clamp(std::round(ms), 0.0, kDuracionMayor));
  contexto_.motor->modificarPerfil([&](Perfil& p) { p.general.duracionTransicionMs = v; });
  duracion_->establecerValor(static_cast<double>(v));
}

}  // namespace travia
