/*
 * Builds three settings tabs whose controls edit the engine's profile directly, with no apply
 * step. A pick or click goes through modificarPerfil, and a change announced by the window's
 * puente runs the tab's actualizar, which loads the controls again from the profile. Each
 * constructor creates its controls, lays them out, fills them once and only then subscribes,
 * because actualizar uses all of the tab's controls. The callbacks hold a reference to the engine,
 * so it must outlive the tabs.
 */
#include "ui/settings/VistasAjustes.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <span>
#include <utility>

#include "engine/MotorTravia.h"
#include "foundation/FormatosOfrecidos.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Rotulos.h"
#include "ui/settings/SelectorPerfil.h"

namespace travia {

namespace {

// The key that ties a row to a profile size: 1920 and 1080 give "1920x1080". escribirTamano splits
// on this plain "x", so the two must change together.
QString claveTamano(std::int64_t ancho, std::int64_t alto) { return QStringLiteral("%1x%2").arg(ancho).arg(alto); }

// The label carries the "×" sign for reading, while the key keeps the plain letter that can be
// parsed back.
std::vector<SelectorPerfil::Fila> filasTamano(std::span<const TamanoFormato> tamanos) {
  std::vector<SelectorPerfil::Fila> r;
  for (const auto& [w, h] : tamanos) r.push_back({QStringLiteral("%1×%2").arg(w).arg(h), claveTamano(w, h)});
  return r;
}

// The same digits serve as label and key, and escribirFps turns them back into a number.
std::vector<SelectorPerfil::Fila> filasFps() {
  std::vector<SelectorPerfil::Fila> r;
  for (std::int64_t f : fpsOfrecidos()) r.push_back({QString::number(f), QString::number(f)});
  return r;
}

// Writes a picked "WxH" into the format as one change; a malformed key changes nothing.
void escribirTamano(MotorTravia& motor, const QString& clave, FormatoVideo AjustesVideo::*lienzo) {
  // "1920x1080" gives two parts; "1920x" gives one, because empty parts are dropped, and is
  // refused below.
  const auto partes = clave.split(QLatin1Char('x'), Qt::SkipEmptyParts);
  if (partes.size() != 2) return;
  bool okW = false, okH = false;
  const qlonglong w = partes[0].toLongLong(&okW), h = partes[1].toLongLong(&okH);
  if (!okW || !okH) return;
  // The member pointer chooses the horizontal or vertical format, so one function serves both
  // canvases. Width and height go in a single call so that observers don't meet a new width with
  // an old height.
  motor.modificarPerfil([&](Perfil& p) {
    (p.video.*lienzo).ancho = w;
    (p.video.*lienzo).alto = h;
  });
}

// Works like escribirTamano for the frame rate: text that isn't a whole number leaves the profile
// as it was.
void escribirFps(MotorTravia& motor, const QString& valor, FormatoVideo AjustesVideo::*lienzo) {
  bool ok = false;
  const qlonglong f = valor.toLongLong(&ok);
  if (ok) motor.modificarPerfil([&](Perfil& p) { (p.video.*lienzo).fps = f; });
}

// The parent owns the box and is also the connection's context, so the callback is dropped when
// the parent is destroyed.
QCheckBox* interruptor(const QString& texto, QWidget* padre, std::function<void(bool)> escribir) {
  auto* c = new QCheckBox(texto, padre);
  // Only the operator's click writes; a refresh that sets the box does not.
  QObject::connect(c, &QCheckBox::clicked, padre, [escribir = std::move(escribir)](bool v) { escribir(v); });
  return c;
}

// Runs refrescar when a change touches at least one of the aspects in cuales. The tab is the
// connection's context, so Qt disconnects it when the tab is destroyed and the "this" captured by
// the callers isn't used afterwards.
void alCambiarPerfil(ContextoVentana& contexto, QWidget* pestana, Aspectos cuales, std::function<void()> refrescar) {
  QObject::connect(contexto.puente, &PuenteMotor::cambiado, pestana,
                   [cuales, refrescar = std::move(refrescar)](Aspectos aspectos, quint64) {
                     // A bit test, not equality: one notice may carry several aspects at once, and
                     // a tab may wait for more than one.
                     if ((static_cast<std::uint32_t>(aspectos) & static_cast<std::uint32_t>(cuales)) != 0) refrescar();
                   });
}

}  // namespace

AjustesVideoVista::AjustesVideoVista(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  // Capturing this reference by reference binds the callbacks to the engine itself, not to the
  // local name, so they stay valid after the constructor returns.
  MotorTravia& motor = *contexto_.motor;
  tamanoH_ =
      new SelectorPerfil([&motor](const QString& v) { escribirTamano(motor, v, &AjustesVideo::horizontal); }, this);
  fpsH_ = new SelectorPerfil([&motor](const QString& v) { escribirFps(motor, v, &AjustesVideo::horizontal); }, this);
  tamanoV_ =
      new SelectorPerfil([&motor](const QString& v) { escribirTamano(motor, v, &AjustesVideo::vertical); }, this);
  fpsV_ = new SelectorPerfil([&motor](const QString& v) { escribirFps(motor, v, &AjustesVideo::vertical); }, this);
  verticalActivo_ = interruptor(TQ("Usar el lienzo vertical"), this, [&motor](bool v) {
    motor.modificarPerfil([v](Perfil& p) { p.video.verticalActivo = v; });
  });

  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->addWidget(crearTitular(TQ("Lienzo horizontal"), this));
  auto* h = new QFormLayout;
  h->addRow(TQ("Resolución"), tamanoH_);
  h->addRow(TQ("Cuadros por segundo"), fpsH_);
  columna->addLayout(h);
  columna->addWidget(crearTitular(TQ("Lienzo vertical (Reels, Shorts, TikTok, historias)"), this));
  auto* v = new QFormLayout;
  // A row without a label spans both columns of the form.
  v->addRow(verticalActivo_);
  v->addRow(TQ("Resolución"), tamanoV_);
  v->addRow(TQ("Cuadros por segundo"), fpsV_);
  columna->addLayout(v);
  columna->addWidget(crearLeyenda(
      TQ("Los cambios de resolución o cuadros por segundo se aplican cuando no se está transmitiendo ni grabando."),
      this));
  columna->addStretch(1);
  actualizar();
  alCambiarPerfil(contexto_, this, Aspectos::perfil, [this] { actualizar(); });
}

// The current size goes through the same claveTamano as the rows, so an offered size matches its
// row's key exactly.
void AjustesVideoVista::actualizar() {
  const auto& v = contexto_.motor->perfil().video;
  tamanoH_->mostrar(filasTamano(tamanosOfrecidos(Orientacion::horizontal)),
                    claveTamano(v.horizontal.ancho, v.horizontal.alto));
  fpsH_->mostrar(filasFps(), QString::number(v.horizontal.fps));
  tamanoV_->mostrar(filasTamano(tamanosOfrecidos(Orientacion::vertical)),
                    claveTamano(v.vertical.ancho, v.vertical.alto));
  fpsV_->mostrar(filasFps(), QString::number(v.vertical.fps));
  verticalActivo_->setChecked(v.verticalActivo);
}

AjustesAudioVista::AjustesAudioVista(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  MotorTravia& motor = *contexto_.motor;
  // Makes the write callback for one text field of the audio settings. The inner lambda copies
  // campo because it lives on in the picker after this call has ended.
  auto escribir = [&motor](std::string AjustesAudio::*campo) {
    return [&motor, campo](const QString& v) {
      const std::string valor = v.toStdString();
      motor.modificarPerfil([&](Perfil& p) { p.audio.*campo = valor; });
    };
  };
  escritorio_ = new SelectorPerfil(escribir(&AjustesAudio::escritorio), this);
  microfono_ = new SelectorPerfil(escribir(&AjustesAudio::microfono), this);
  monitoreo_ = new SelectorPerfil(escribir(&AjustesAudio::dispositivoMonitoreo), this);

  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->addWidget(crearTitular(TQ("Dispositivos globales"), this));
  auto* f = new QFormLayout;
  f->addRow(TQ("Audio del escritorio"), escritorio_);
  f->addRow(TQ("Micrófono / auxiliar"), microfono_);
  f->addRow(TQ("Dispositivo de monitoreo"), monitoreo_);
  columna->addLayout(f);
  columna->addWidget(
      crearLeyenda(TQ("Para captar el sonido de Tamborela, usa «Audio del sistema» o agrega una fuente «Captura "
                      "de audio de aplicación» y elige Tamborela."),
                   this));
  columna->addStretch(1);
  actualizar();
  // Devices count here too, since two of the pickers list them: with the profile alone, a newly
  // connected microphone would stay out of the list until some setting changed.
  alCambiarPerfil(contexto_, this, Aspectos::perfil | Aspectos::dispositivos, [this] { actualizar(); });
}

void AjustesAudioVista::actualizar() {
  const auto& motor = *contexto_.motor;
  const auto& a = motor.perfil().audio;
  // The desktop picker has just these two fixed choices; the engine's device lists feed only the
  // other two.
  escritorio_->mostrar({{TQ("Desactivado"), QString()},
                        {TQ("Audio del sistema (todo lo que suena en el equipo)"), QStringLiteral("sistema")}},
                       aQ(a.escritorio));
  // The fixed choices come first and the engine's input devices are added after them, so the list
  // is usable even when no device is reported.
  std::vector<SelectorPerfil::Fila> entradas{{TQ("Desactivado"), QString()},
                                             {TQ("Predeterminado"), QStringLiteral("predeterminado")}};
  // Device names as the system gives them, in every language.
  for (const auto& d : motor.entradasAudio()) entradas.push_back({aQ(d.nombre), aQ(d.id)});
  microfono_->mostrar(entradas, aQ(a.microfono));
  std::vector<SelectorPerfil::Fila> salidas{{TQ("El del sistema"), QString()}};
  // The id is the key that reaches the profile and the name is only shown, so two devices with the
  // same name remain separate choices.
  for (const auto& d : motor.salidasAudio()) salidas.push_back({aQ(d.nombre), aQ(d.id)});
  monitoreo_->mostrar(salidas, aQ(a.dispositivoMonitoreo));
}

AjustesGeneralesVista::AjustesGeneralesVista(ContextoVentana& contexto, QWidget* padre)
    : QWidget(padre), contexto_(contexto) {
  MotorTravia& motor = *contexto_.motor;
  idioma_ = new SelectorPerfil(
      [&motor](const QString& v) {
        // Reads back the text that actualizar made with textoDe. Text that names no language
        // leaves both the profile and the interface unchanged.
        const auto idioma = desdeTexto<IdiomaApp>(v.toStdString());
        if (!idioma) return;
        // The profile first, then the switch, whose observers rebuild the windows.
        motor.modificarPerfil([&](Perfil& p) { p.general.idioma = *idioma; });
        // Keep this last: a General tab built during the switch reads its language from the
        // profile, which already holds the new value.
        Idioma::compartido().actual(*idioma);
      },
      this);
  confirmarAlIniciar_ = interruptor(TQ("Pedir confirmación al iniciar la transmisión"), this, [&motor](bool v) {
    motor.modificarPerfil([v](Perfil& p) { p.general.confirmarAlIniciar = v; });
  });
  confirmarAlDetener_ = interruptor(TQ("Pedir confirmación al detener la transmisión"), this, [&motor](bool v) {
    motor.modificarPerfil([v](Perfil& p) { p.general.confirmarAlDetener = v; });
  });
  // Separate from the Video tab's verticalActivo: this one writes general.mostrarVertical and
  // leaves the use of the canvas as it is.
  mostrarVertical_ = interruptor(TQ("Mostrar el lienzo vertical junto al horizontal"), this, [&motor](bool v) {
    motor.modificarPerfil([v](Perfil& p) { p.general.mostrarVertical = v; });
  });
  auto* f = new QFormLayout(this);
  f->setContentsMargins(0, 0, 0, 0);
  // The picker's title and the two language names read the same in both languages.
  f->addRow(QStringLiteral("Idioma / Language"), idioma_);
  f->addRow(confirmarAlIniciar_);
  f->addRow(confirmarAlDetener_);
  f->addRow(mostrarVertical_);
  actualizar();
  alCambiarPerfil(contexto_, this, Aspectos::perfil, [this] { actualizar(); });
}

// Keys come from textoDe for the rows and for the current value alike, so the stored language
// finds its row whatever language the labels are in.
void AjustesGeneralesVista::actualizar() {
  const auto& g = contexto_.motor->perfil().general;
  idioma_->mostrar({{TQ("Automático (idioma del sistema)"), aQ(std::string(textoDe(IdiomaApp::automatico)))},
                    {QStringLiteral("Español"), aQ(std::string(textoDe(IdiomaApp::espanol)))},
                    {QStringLiteral("English"), aQ(std::string(textoDe(IdiomaApp::ingles)))}},
                   aQ(std::string(textoDe(g.idioma))));
  confirmarAlIniciar_->setChecked(g.confirmarAlIniciar);
  confirmarAlDetener_->setChecked(g.confirmarAlDetener);
  mostrarVertical_->setChecked(g.mostrarVertical);
}

}  // namespace travia
