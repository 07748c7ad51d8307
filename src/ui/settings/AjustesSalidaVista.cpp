/*
 * Builds the tab that edits the profile's output settings and keeps it in step with the engine.
 * Edits travel one way: a control's callback calls modificarPerfil on the engine and leaves the
 * widgets alone. Values travel back through actualizar, which rewrites the controls from the
 * profile, once at construction and again when the bridge reports a profile change. The callbacks
 * hold a reference to the engine, so it must outlive the tab. Enumerated settings pass through the
 * selectors as their stored text, converted by the helpers at the top.
 */
#include "ui/settings/AjustesSalidaVista.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "engine/MotorTravia.h"
#include "foundation/FormatosOfrecidos.h"
#include "output/recording/AjustesGrabador.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/Costuras.h"
#include "ui/base/ElegirArchivos.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Paso.h"
#include "ui/kit/Rotulos.h"
#include "ui/settings/SelectorPerfil.h"

namespace travia {

namespace {

// Every case of an enumeration, its stored text as the row's value and, when `traducir`, translated as its text.
template <class E>
std::vector<SelectorPerfil::Fila> filasEnumeracion(bool traducir) {
  std::vector<SelectorPerfil::Fila> r;
  for (const auto& [caso, texto] : TablaEnumeracion<E>::casos) {
    const QString valor = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
    // The value stays untranslated even when the label is translated, because escritor parses it
    // back with desdeTexto.
    r.push_back({traducir ? TQ(texto) : valor, valor});
  }
  return r;
}

// Gives actualizar the current value to pass beside the rows of filasEnumeracion; it has to be
// spelled as the row's value is for the two to match.
template <class E>
QString textoCaso(E caso) {
  const auto t = textoDe(caso);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Makes the callback for a selector bound to one enumerated field, chosen by the member pointer.
// Text that names no case of E is dropped and the profile stays as it was.
template <class E>
std::function<void(const QString&)> escritor(MotorTravia& motor, E AjustesSalida::*campo) {
  return [&motor, campo](const QString& v) {
    if (const auto caso = desdeTexto<E>(v.toStdString()))
      motor.modificarPerfil([&](Perfil& p) { p.salida.*campo = *caso; });
  };
}

// Listens to clicked, not toggled: setChecked does not emit clicked, so actualizar can set the box
// without writing the value back to the profile.
QCheckBox* interruptor(const QString& texto, QWidget* padre, MotorTravia& motor, bool AjustesSalida::*campo) {
  auto* c = new QCheckBox(texto, padre);
  QObject::connect(c, &QCheckBox::clicked, padre,
                   [&motor, campo](bool v) { motor.modificarPerfil([&](Perfil& p) { p.salida.*campo = v; }); });
  return c;
}

}  // namespace

QString AjustesSalidaVista::textoIntervalo(double segundos) {
  // Only a hand-edited profile holds a value no whole number can show; it reads as the nearest end.
  const double t = std::isfinite(segundos) ? std::trunc(segundos) : 0.0;
  // The clamp keeps the value within what long long can hold, since converting a double outside
  // that range is undefined. For example 2.9 is cut to 2 and shown as "2", while NaN has already
  // become 0.
  return QString::number(static_cast<long long>(std::clamp(t, -1.0e15, 1.0e15)));
}

AjustesSalidaVista::AjustesSalidaVista(ContextoVentana& contexto, QWidget* padre)
    : QWidget(padre), contexto_(contexto) {
  MotorTravia& motor = *contexto_.motor;
  controlTasa_ = new SelectorPerfil(escritor(motor, &AjustesSalida::controlTasa), this);
  // The same ranges a profile read from a file is held within.
  bitrateVideo_ = new Paso(bitrateVideoOfrecido.minimo, bitrateVideoOfrecido.maximo, bitrateVideoOfrecido.paso, this);
  // The step control reports a double and the profile holds whole kbps, so the value is rounded:
  // 5999.6 is stored as 6000.
  bitrateVideo_->alCambiar = [&motor](double v) {
    motor.modificarPerfil([v](Perfil& p) { p.salida.bitrateVideoKbps = static_cast<std::int64_t>(std::lround(v)); });
  };
  bitrateAudio_ = new SelectorPerfil(
      [&motor](const QString& v) {
        bool ok = false;
        // Parses the row's value, plain digits such as "160", not its label "160 kbps". Text that
        // is not a number changes nothing.
        const qlonglong kbps = v.toLongLong(&ok);
        if (ok) motor.modificarPerfil([kbps](Perfil& p) { p.salida.bitrateAudioKbps = kbps; });
      },
      this);
  intervaloClave_ =
      new Paso(intervaloClaveOfrecido.minimo, intervaloClaveOfrecido.maximo, intervaloClaveOfrecido.paso, this);
  // Stored without rounding, unlike the video bitrate; only the label truncates, so 2.5 stays 2.5
  // in the profile and reads as 2 s.
  intervaloClave_->alCambiar = [&motor](double v) {
    motor.modificarPerfil([v](Perfil& p) { p.salida.intervaloClaveSegundos = v; });
  };
  perfil_ = new SelectorPerfil(escritor(motor, &AjustesSalida::perfil), this);
  formato_ = new SelectorPerfil(escritor(motor, &AjustesSalida::formatoGrabacion), this);
  calidad_ = new SelectorPerfil(escritor(motor, &AjustesSalida::calidadGrabacion), this);
  lienzo_ = new SelectorPerfil(escritor(motor, &AjustesSalida::lienzoGrabacion), this);
  ambos_ = interruptor(TQ("Grabar los dos lienzos a la vez (horizontal y vertical, dos archivos)"), this, motor,
                       &AjustesSalida::grabarAmbosLienzos);
  alTransmitir_ =
      interruptor(TQ("Grabar automáticamente al transmitir"), this, motor, &AjustesSalida::grabarAlTransmitir);

  carpeta_ = new QLabel(this);
  // Qt would otherwise guess the format, and a folder name that looks like markup could be
  // rendered as rich text.
  carpeta_->setTextFormat(Qt::PlainText);
  carpeta_->setMinimumWidth(120);
  // Ignored keeps a long path from widening the tab: the layout disregards the text's own width,
  // and the minimum of 120 keeps the label from vanishing.
  carpeta_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  carpetaNoUsada_ = crearLeyenda(QString(), this);
  elegir_ = new QPushButton(TQ("Elegir…"), this);
  abrir_ = new QPushButton(TQ("Abrir"), this);
  // Inside a dialog, an auto-default button can be pressed by Enter typed in another field; this
  // and the next line prevent that.
  elegir_->setAutoDefault(false);
  abrir_->setAutoDefault(false);
  connect(elegir_, &QPushButton::clicked, this, [this] {
    PeticionArchivos peticion{
        .carpetas = true, .archivos = false, .multiples = false, .mensaje = TQ("Carpeta para las grabaciones")};
    const QStringList elegidas = contexto_.costuras->elegirArchivos(window(), peticion);
    // An empty list means no folder was chosen, and the stored one is kept.
    if (elegidas.isEmpty()) return;
    const std::string ruta = elegidas.front().toStdString();
    contexto_.motor->modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = ruta; });
  });
  connect(abrir_, &QPushButton::clicked, this, [this] {
    // The folder is resolved from the profile at each click, never from the label, whose text may
    // be shortened.
    abrirCarpetaODecirDonde(this, *contexto_.costuras,
                            aQ(carpetaGrabacionesEfectiva(contexto_.motor->perfil().salida.carpetaGrabacion).string()));
  });

  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->addWidget(crearTitular(TQ("Transmisión"), this));
  auto* t = new QFormLayout;
  t->addRow(TQ("Control de la tasa"), controlTasa_);
  // Added without a label column because the control carries its own caption, set by actualizar
  // together with the number.
  t->addRow(bitrateVideo_);
  t->addRow(TQ("Tasa de bits de audio"), bitrateAudio_);
  t->addRow(intervaloClave_);
  t->addRow(TQ("Perfil"), perfil_);
  columna->addLayout(t);
  // Names the encoder this machine will run, not the rule that picks it: what the operator sees is what goes out.
  const bool vaapi = contexto_.motor->codificadorDelEquipo() == "VAAPI";
  // Chosen once, at construction; actualizar does not touch it. Any encoder name other than
  // "VAAPI" gets the x264 text.
  columna->addWidget(crearLeyenda(vaapi ? TQ("Codificador: H.264 por hardware (VAAPI). 6000 kbps, fotograma clave "
                                             "cada 2 s y perfil main sirven para Facebook, YouTube y Twitch a la vez.")
                                        : TQ("Codificador: H.264 por software (x264). 6000 kbps, fotograma clave "
                                             "cada 2 s y perfil main sirven para Facebook, YouTube y Twitch a la vez."),
                                  this));

  columna->addWidget(crearTitular(TQ("Grabación"), this));
  auto* g = new QFormLayout;
  auto* filaCarpeta = new QHBoxLayout;
  filaCarpeta->addWidget(carpeta_, 1);
  filaCarpeta->addWidget(elegir_);
  filaCarpeta->addWidget(abrir_);
  g->addRow(filaCarpeta);
  g->addRow(carpetaNoUsada_);
  g->addRow(TQ("Formato"), formato_);
  g->addRow(TQ("Calidad"), calidad_);
  g->addRow(TQ("Lienzo que se graba"), lienzo_);
  g->addRow(ambos_);
  g->addRow(alTransmitir_);
  columna->addLayout(g);
  columna->addStretch(1);

  // Must come after every control is created, since it writes to all of them.
  actualizar();
  // Also brings in profile changes made outside this tab; changes to other aspects are ignored.
  // With the tab as context object, the connection ends when it is destroyed.
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::perfil)) actualizar();
  });
}

void AjustesSalidaVista::actualizar() {
  const auto& s = contexto_.motor->perfil().salida;
  controlTasa_->mostrar(filasEnumeracion<ControlTasaVivo>(true), textoCaso(s.controlTasa));
  bitrateVideo_->establecerValor(static_cast<double>(s.bitrateVideoKbps));
  bitrateVideo_->establecerTexto(TQ("Tasa de bits de video: {0} kbps", std::to_string(s.bitrateVideoKbps)));
  std::vector<SelectorPerfil::Fila> audio;
  for (std::int64_t k : bitratesAudioOfrecidos())
    audio.push_back({QStringLiteral("%1 kbps").arg(k), QString::number(k)});
  bitrateAudio_->mostrar(audio, QString::number(s.bitrateAudioKbps));
  intervaloClave_->establecerValor(s.intervaloClaveSegundos);
  intervaloClave_->establecerTexto(
      TQ("Intervalo de fotogramas clave: {0} s", textoIntervalo(s.intervaloClaveSegundos).toStdString()));
  perfil_->mostrar(filasEnumeracion<PerfilVideoVivo>(false), textoCaso(s.perfil));
  // The whole path as stored, shortened in the middle when it does not fit; with none stored, the folder in
  // use. A relative one is shown as typed, with where recordings go instead: the recorder and "Abrir" use
  // an absolute folder only.
  const std::string efectiva = carpetaGrabacionesEfectiva(s.carpetaGrabacion).string();
  const std::string mostrada = s.carpetaGrabacion.empty() ? efectiva : s.carpetaGrabacion;
  // The label is cut to a fixed 420 pixels, not to its current width, so resizing needs no new
  // text; the tooltip keeps the full path.
  carpeta_->setText(carpeta_->fontMetrics().elidedText(TQ("Carpeta: {0}", mostrada), Qt::ElideMiddle, 420));
  carpeta_->setToolTip(aQ(mostrada));
  // With "grabaciones" stored, the folder in use differs from it and the note appears. With
  // nothing stored the first test fails, and an absolute path equals its effective folder, so both
  // hide the note.
  const bool relativa = !s.carpetaGrabacion.empty() && efectiva != s.carpetaGrabacion;
  carpetaNoUsada_->setVisible(relativa);
  if (relativa) carpetaNoUsada_->setText(TQ("Una ruta relativa no se usa: las grabaciones van a {0}", efectiva));
  formato_->mostrar(filasEnumeracion<FormatoGrabacionVivo>(true), textoCaso(s.formatoGrabacion));
  calidad_->mostrar(filasEnumeracion<CalidadGrabacionVivo>(true), textoCaso(s.calidadGrabacion));
  lienzo_->mostrar(filasEnumeracion<Orientacion>(true), textoCaso(s.lienzoGrabacion));
  ambos_->setChecked(s.grabarAmbosLienzos);
  alTransmitir_->setChecked(s.grabarAlTransmitir);
}

}  // namespace travia
