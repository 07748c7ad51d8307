#include "ui/settings/AjustesEmision.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/MotorTravia.h"
#include "streaming/rtmp/DireccionRTMP.h"
#include "streaming/services/ServicioTransmision.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/Costuras.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/BotonesLista.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Interruptor.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Rotulos.h"

namespace travia {

namespace {

// The labels of the server and key rows are this wide, and the captions below sit under the fields.
constexpr int anchoRotulo = 120;
constexpr int separacion = 8;

ServicioTransmision servicioDe(const DestinoEmision& d) {
  return ServicioTransmision::buscar(d.servicioID).value_or(ServicioTransmision::personalizado());
}

QLabel* rotulo(const QString& texto, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

std::optional<QUrl> enlaceValido(const std::optional<std::string>& texto) {
  if (!texto) return std::nullopt;
  const QUrl u(aQ(*texto), QUrl::StrictMode);
  if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) return std::nullopt;
  return u;
}

// What is wrong with an address typed or stored, read the way going live will read it; none when it is usable.
std::optional<std::string> avisoDireccion(const std::string& servidor) {
  const auto d = DireccionRTMP::revisar(servidor, "");
  if (d) return std::nullopt;
  switch (d.error()) {
    case ErrorDireccionRTMP::vacia:
      return T(
          "Escribe la dirección del servidor: rtmp:// o rtmps://, el servidor y la ruta (por ejemplo "
          "rtmp://servidor/live).");
    case ErrorDireccionRTMP::esquema: return T("La dirección del servidor debe empezar con rtmp:// o rtmps://.");
    case ErrorDireccionRTMP::host: return T("Falta el nombre o la dirección IP del servidor tras rtmp:// o rtmps://.");
    case ErrorDireccionRTMP::puerto: return T("El puerto de la dirección del servidor no es válido.");
    case ErrorDireccionRTMP::ruta: return T("Falta la ruta tras el servidor (por ejemplo rtmp://servidor/live).");
  }
  return std::nullopt;
}

}  // namespace

TarjetaDestino::TarjetaDestino(ContextoVentana& contexto, Uuid destino, QWidget* padre)
    : Panel(padre, 12), contexto_(contexto), id_(destino) {
  contenido()->setSpacing(8);
  auto* fila1 = new QHBoxLayout;
  activo_ = new Interruptor(this);
  nombre_ = new QLineEdit(this);
  nombre_->setPlaceholderText(TQ("Nombre"));
  nombre_->setMaximumWidth(260);
  nombre_->setFont(Paleta::letra(13, QFont::Bold));
  servicio_ = crearLeyenda(QString(), this);
  servicio_->setWordWrap(false);
  lienzo_ = new QComboBox(this);
  lienzo_->setFixedWidth(170);
  lienzo_->setToolTip(TQ("Qué lienzo se manda a esta plataforma"));
  lienzo_->addItem(TQ("Lienzo horizontal"), static_cast<int>(Orientacion::horizontal));
  lienzo_->addItem(TQ("Lienzo vertical"), static_cast<int>(Orientacion::vertical));
  quitar_ = botonIcono(QStringLiteral("trash"), TQ("Quitar esta plataforma"), this);
  fila1->addWidget(activo_);
  fila1->addWidget(nombre_, 1);
  fila1->addWidget(servicio_);
  fila1->addStretch(1);
  fila1->addWidget(lienzo_);
  fila1->addWidget(quitar_);
  contenido()->addLayout(fila1);

  QLabel* rotuloServidor = rotulo(TQ("Servidor"), this);
  QLabel* rotuloClave = rotulo(TQ("Clave de transmisión"), this);
  // A label wider than the design's column (a wider font, another language) widens the column instead of
  // being cut; the captions follow it.
  const int ancho = std::max({anchoRotulo, rotuloServidor->sizeHint().width(), rotuloClave->sizeHint().width()});
  rotuloServidor->setFixedWidth(ancho);
  rotuloClave->setFixedWidth(ancho);
  const int sangria = ancho + separacion;

  auto* fila2 = new QHBoxLayout;
  fila2->setSpacing(separacion);
  fila2->addWidget(rotuloServidor);
  servidores_ = new QComboBox(this);
  servidor_ = new QLineEdit(this);
  servidor_->setPlaceholderText(QStringLiteral("rtmps://…"));
  fila2->addWidget(servidores_, 1);
  fila2->addWidget(servidor_, 1);
  contenido()->addLayout(fila2);

  auto* fila3 = new QHBoxLayout;
  fila3->setSpacing(separacion);
  fila3->addWidget(rotuloClave);
  clave_ = new QLineEdit(this);
  clave_->setPlaceholderText(TQ("Pega aquí la clave"));
  clave_->setEchoMode(QLineEdit::Password);
  ver_ = new QPushButton(TQ("Mostrar"), this);
  obtener_ = new QPushButton(TQ("Obtener clave"), this);
  ver_->setAutoDefault(false);
  obtener_->setAutoDefault(false);
  fila3->addWidget(clave_, 1);
  fila3->addWidget(ver_);
  fila3->addWidget(obtener_);
  contenido()->addLayout(fila3);

  // Indented by their own layout, so they line up under the fields whatever the labels' width.
  auto* pie = new QVBoxLayout;
  pie->setContentsMargins(sangria, 0, 0, 0);
  pie->setSpacing(contenido()->spacing());
  pie->addWidget(crearLeyenda(TQ("La clave se guarda cifrada en el llavero del sistema."), this, 10));
  cajaAvisos_ = new QWidget(this);
  avisos_ = new QVBoxLayout(cajaAvisos_);
  avisos_->setContentsMargins(0, 0, 0, 0);
  avisos_->setSpacing(pie->spacing());
  pie->addWidget(cajaAvisos_);
  nota_ = crearLeyenda(QString(), this);
  pie->addWidget(nota_);
  contenido()->addLayout(pie);

  connect(activo_, &Interruptor::clicked, this,
          [this](bool v) { modificar([v](DestinoEmision& d) { d.activo = v; }); });
  connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const std::string v = t.toStdString();
    modificar([&](DestinoEmision& d) { d.nombre = v; });
  });
  connect(lienzo_, &QComboBox::activated, this, [this](int i) {
    const auto o = static_cast<Orientacion>(lienzo_->itemData(i).toInt());
    modificar([o](DestinoEmision& d) { d.lienzo = o; });
  });
  connect(servidores_, &QComboBox::activated, this, [this](int i) {
    const std::string v = servidores_->itemData(i).toString().toStdString();
    modificar([&](DestinoEmision& d) { d.servidor = v; });
  });
  connect(servidor_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const std::string v = t.toStdString();
    modificar([&](DestinoEmision& d) { d.servidor = v; });
  });
  // The space the warnings kept while the address was typed goes once the focus has left it, and not under a click
  // still held: what was pressed would move from under its release.
  connect(servidor_, &QLineEdit::editingFinished, this, [this] {
    if (servidor_->hasFocus()) return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      QCoreApplication::instance()->installEventFilter(this);
      return;
    }
    soltarEspacio();
  });
  // Stored as typed, without waiting for Return; an emptied field deletes the stored key.
  connect(clave_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!cargando_) (void)destino_.asignarClave(t.toStdString());
  });
  connect(ver_, &QPushButton::clicked, this, [this] {
    const bool claro = clave_->echoMode() == QLineEdit::Password;
    clave_->setEchoMode(claro ? QLineEdit::Normal : QLineEdit::Password);
    ver_->setText(claro ? TQ("Ocultar") : TQ("Mostrar"));
  });
  connect(obtener_, &QPushButton::clicked, this, [this] {
    if (auto u = enlaceValido(servicioDe(destino_).enlaceClave)) contexto_.costuras->abrirEnlace(*u);
  });
  connect(quitar_, &QToolButton::clicked, this, [this] {
    // Only this destination's key goes; the others keep theirs.
    (void)destino_.asignarClave("");
    const Uuid id = id_;
    contexto_.motor->modificarPerfil(
        [id](Perfil& p) { std::erase_if(p.destinos, [&](const DestinoEmision& d) { return d.id == id; }); });
  });

  // The key is read once, when the card is built (each time the tab is shown).
  const auto& destinos = contexto_.motor->perfil().destinos;
  const auto it = std::find_if(destinos.begin(), destinos.end(), [&](const auto& d) { return d.id == id_; });
  if (it != destinos.end()) {
    mostrar(*it);
    cargando_ = true;
    clave_->setText(aQ(it->clave()));
    cargando_ = false;
  }
}

void TarjetaDestino::soltarEspacio() {
  cajaAvisos_->setMinimumHeight(0);
  cajaAvisos_->setVisible(avisos_->count() > 0);
}

bool TarjetaDestino::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::MouseButtonRelease) {
    QCoreApplication::instance()->removeEventFilter(this);
    // Once the release has reached the widget it belongs to.
    QTimer::singleShot(0, this, &TarjetaDestino::soltarEspacio);
  }
  return Panel::eventFilter(objeto, evento);
}

void TarjetaDestino::modificar(const std::function<void(DestinoEmision&)>& cambio) {
  const Uuid id = id_;
  contexto_.motor->modificarPerfil([&](Perfil& p) {
    for (auto& d : p.destinos) {
      if (d.id == id) cambio(d);
    }
  });
}

void TarjetaDestino::mostrar(const DestinoEmision& d) {
  destino_ = d;
  const ServicioTransmision s = servicioDe(d);
  activo_->setChecked(d.activo);
  if (!nombre_->hasFocus()) nombre_->setText(aQ(d.nombre));
  servicio_->setText(aQ(TSiExiste(s.nombre)));
  lienzo_->setCurrentIndex(lienzo_->findData(static_cast<int>(d.lienzo)));
  const bool lista = !s.esPersonalizado() && !s.servidores.empty();
  servidores_->setVisible(lista);
  servidor_->setVisible(!lista);
  if (lista) {
    servidores_->clear();
    for (const auto& sv : s.servidores) servidores_->addItem(aQ(TSiExiste(sv.nombre)), aQ(sv.url));
    servidores_->setCurrentIndex(servidores_->findData(aQ(d.servidor)));
  } else if (!servidor_->hasFocus()) {
    servidor_->setText(aQ(d.servidor));
  }
  obtener_->setVisible(enlaceValido(s.enlaceClave).has_value());
  // A warning that goes while the address is typed leaves its space: the card shrinking under the pointer (or the
  // page scrolled to its end moving down) would send a click aimed at the key into the address field.
  if (servidor_->hasFocus() && !cajaAvisos_->isHidden()) {
    cajaAvisos_->setMinimumHeight(std::max(cajaAvisos_->minimumHeight(), cajaAvisos_->height()));
  }
  while (QLayoutItem* item = avisos_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  std::vector<std::string> avisos;
  // A free address field says at once what going live would fail on.
  if (!lista) {
    if (auto aviso = avisoDireccion(d.servidor)) avisos.push_back(std::move(*aviso));
  }
  for (std::string& aviso : s.avisos(contexto_.motor->ajustesParaServicio(d.lienzo)))
    avisos.push_back(std::move(aviso));
  for (const std::string& aviso : avisos) {
    auto* fila = new QWidget(cajaAvisos_);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(4);
    auto* triangulo = new QLabel(fila);
    triangulo->setPixmap(
        Iconos::icono(QStringLiteral("exclamationmark.triangle.fill"), Paleta::naranja()).pixmap(10, 10));
    auto* l = new QLabel(aQ(aviso), fila);
    l->setWordWrap(true);
    l->setFont(Paleta::letra(10));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Paleta::naranja());
    l->setPalette(p);
    linea->addWidget(triangulo, 0, Qt::AlignTop);
    linea->addWidget(l, 1);
    avisos_->addWidget(fila);
  }
  cajaAvisos_->setVisible(!avisos.empty() || cajaAvisos_->minimumHeight() > 0);
  nota_->setVisible(s.nota.has_value());
  if (s.nota) nota_->setText(TQ(*s.nota));
}

std::vector<QString> TarjetaDestino::avisos() const {
  std::vector<QString> r;
  for (int i = 0; i < avisos_->count(); ++i) {
    // Each row holds the triangle, then the text.
    if (QWidget* fila = avisos_->itemAt(i)->widget()) r.push_back(fila->findChildren<QLabel*>().constLast()->text());
  }
  return r;
}

AjustesEmision::AjustesEmision(ContextoVentana& contexto, QWidget* padre) : QWidget(padre), contexto_(contexto) {
  auto* columna = new QVBoxLayout(this);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(12);
  auto* titulo = new QLabel(TQ("Emisión"), this);
  titulo->setFont(Paleta::letra(17, QFont::Bold));
  columna->addWidget(titulo);
  columna->addWidget(
      crearLeyenda(TQ("Agrega todas las plataformas a las que quieras transmitir. Todas reciben la misma "
                      "señal, codificada una sola vez. Si una se cae, las demás siguen."),
                   this, 12));
  auto* lista = new QVBoxLayout;
  lista->setSpacing(12);
  columna->addLayout(lista);
  tarjetas_ = ListaPorId<Uuid, TarjetaDestino>(lista);

  agregar_ = new QPushButton(Iconos::icono(QStringLiteral("plus")), TQ("Agregar plataforma"), this);
  agregar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The sheet has no default button: Enter in a field ends typing there, never presses a button that had focus.
  agregar_->setAutoDefault(false);
  auto* menu = new QMenu(agregar_);
  auto agregarServicio = [this](const ServicioTransmision& s) {
    DestinoEmision d;
    d.servicioID = s.id;
    d.nombre = s.esPersonalizado() ? T("Personalizado") : s.nombre;
    d.servidor = s.servidorRecomendado;
    agregado_ = d.id;
    contexto_.motor->modificarPerfil([&](Perfil& p) { p.destinos.push_back(d); });
  };
  for (const ServicioTransmision& s : ServicioTransmision::todos()) {
    if (s.esPersonalizado()) continue;
    menu->addAction(aQ(s.nombre), this, [agregarServicio, s] { agregarServicio(s); });
  }
  menu->addSeparator();
  menu->addAction(TQ("Personalizado (cualquier servidor RTMP/RTMPS)"), this,
                  [agregarServicio] { agregarServicio(ServicioTransmision::personalizado()); });
  agregar_->setMenu(menu);
  columna->addWidget(agregar_, 0, Qt::AlignLeft);
  sugerencia_ = crearLeyenda(
      TQ("Sugerencia: agrega Facebook Live, YouTube - RTMPS y Twitch para transmitir a las tres a la vez."), this);
  columna->addWidget(sugerencia_);
  columna->addStretch(1);

  actualizar();
  connect(contexto_.puente, &PuenteMotor::cambiado, this, [this](Aspectos aspectos, quint64) {
    if (contiene(aspectos, Aspectos::perfil)) actualizar();
  });
}

void AjustesEmision::actualizar() {
  const auto& destinos = contexto_.motor->perfil().destinos;
  std::vector<Uuid> ids;
  for (const auto& d : destinos) ids.push_back(d.id);
  tarjetas_.sincronizar(ids, [this](const Uuid& id) { return new TarjetaDestino(contexto_, id); });
  for (const auto& d : destinos) {
    if (TarjetaDestino* t = tarjetas_.fila(d.id)) t->mostrar(d);
  }
  sugerencia_->setVisible(destinos.empty());
  if (agregado_) {
    if (TarjetaDestino* t = tarjetas_.fila(*agregado_)) {
      agregado_.reset();
      mostrarNueva(t);
    }
  }
}

void AjustesEmision::mostrarNueva(TarjetaDestino* tarjeta) {
  tarjeta->show();
  tarjeta->nombre()->setFocus(Qt::OtherFocusReason);
  QWidget* w = parentWidget();
  while (w && !qobject_cast<QScrollArea*>(w)) w = w->parentWidget();
  auto* area = qobject_cast<QScrollArea*>(w);
  if (!area) return;
  // The page has no place for the card until it is laid out again, which Qt would do only later: ask for it now.
  QEvent pedido(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(area, &pedido);
  area->ensureWidgetVisible(tarjeta);
}

}  // namespace travia
