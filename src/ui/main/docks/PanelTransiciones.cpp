#include "ui/main/docks/PanelTransiciones.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "engine/MotorTravia.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"

namespace travia {

std::optional<std::int64_t> PanelTransiciones::leerDuracion(const QString& texto) {
  bool ok = false;
  const qlonglong v = QLocale::c().toLongLong(texto.trimmed(), &ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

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
  duracion_ = new QLineEdit(this);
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
  connect(duracion_, &QLineEdit::editingFinished, this, &PanelTransiciones::confirmarDuracion);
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
  if (!duracion_->hasFocus() || !duracion_->isModified()) {
    duracion_->setText(QString::number(g.duracionTransicionMs));
    duracion_->setModified(false);
  }
}

void PanelTransiciones::confirmarDuracion() {
  const auto v = leerDuracion(duracion_->text());
  duracion_->setModified(false);
  if (!v) {
    duracion_->setText(QString::number(contexto_.motor->perfil().general.duracionTransicionMs));
    return;
  }
  contexto_.motor->modificarPerfil([&](Perfil& p) { p.general.duracionTransicionMs = *v; });
  duracion_->setText(QString::number(*v));
}

}  // namespace travia
