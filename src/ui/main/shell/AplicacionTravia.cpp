#include "ui/main/shell/AplicacionTravia.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "engine/MotorTravia.h"
#include "engine/SistemaMotor.h"
#include "engine/selftest/AbrirVista.h"
#include "engine/selftest/PruebaTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "foundation/Marca.h"
#include "foundation/documents/AlmacenClaves.h"
#include "platform/env/SenalesTerminar.h"
#include "platform/queues/ColaPrincipal.h"
#include "ui/base/ColaPrincipalQt.h"
#include "ui/base/PuenteMotor.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Paleta.h"
#include "ui/main/shell/TraduccionesQt.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {

std::optional<Pregunta> preguntaAlSalir(const MotorTravia* motor) {
  if (!motor || !(motor->transmitiendo() || motor->grabando())) return std::nullopt;
  return Pregunta{motor->transmitiendo() ? TQ("Estás transmitiendo en vivo") : TQ("Estás grabando"),
                  TQ("Si sales, se detiene la transmisión y la grabación. ¿Salir de todos modos?"),
                  {TQ("Cancelar"), TQ("Salir")}};
}

QIcon iconoPrograma() {
  const auto& logo = Marca::logo();
  if (!logo) return {};
  const QImage imagen = QImage(QString::fromStdString(logo->string())).convertToFormat(QImage::Format_ARGB32);
  if (imagen.isNull()) return {};
  // The drawing without its transparent margin, centred in a square: window managers draw icons square,
  // and a wide logo stretched or lost in its own margin would be unreadable at their small sizes.
  QRect dibujo;
  for (int y = 0; y < imagen.height(); ++y) {
    const auto* fila = reinterpret_cast<const QRgb*>(imagen.constScanLine(y));
    for (int x = 0; x < imagen.width(); ++x) {
      if (qAlpha(fila[x]) != 0) dibujo |= QRect(x, y, 1, 1);
    }
  }
  if (dibujo.isEmpty()) return {};
  const int lado = std::max(dibujo.width(), dibujo.height());
  QImage cuadrada(lado, lado, QImage::Format_ARGB32_Premultiplied);
  cuadrada.fill(Qt::transparent);
  QPainter p(&cuadrada);
  p.drawImage(QPoint((lado - dibujo.width()) / 2, (lado - dibujo.height()) / 2), imagen, dibujo);
  p.end();
  return QIcon(QPixmap::fromImage(cuadrada));
}

AplicacionTravia::AplicacionTravia(DependenciasMotor dependencias, Costuras costuras)
    : costuras_(std::move(costuras)) {
  // Every window the program opens takes the application's icon unless it sets its own.
  QApplication::setWindowIcon(iconoPrograma());
  contexto_.motor = MotorTravia::crear(std::move(dependencias));
  contexto_.control = ControlVivo::crear(contexto_.motor);
  puente_ = std::make_unique<PuenteMotor>(contexto_.motor);
  contexto_.puente = puente_.get();
  contexto_.costuras = &costuras_;
  traduccionesQt_ = std::make_unique<TraduccionesQt>(*puente_);
  ventana_ = std::make_unique<VentanaPrincipal>(contexto_);
  ventana_->alPedirCierre = [this] { return puedeSalir(); };
  ventana_->alMostrarPrimeraVez = [this] { alMostrar(); };
}

AplicacionTravia::~AplicacionTravia() {
  terminar();
  ventana_.reset();
  traduccionesQt_.reset();
  puente_.reset();
}

bool AplicacionTravia::puedeSalir() {
  if (sinPreguntar_) return true;
  const auto pregunta = preguntaAlSalir(contexto_.motor.get());
  if (!pregunta) return true;
  // Streaming and recording go on while the question is open. A quit without asking that comes meanwhile
  // closes the question, and is the answer.
  const bool salir = costuras_.preguntar(ventana_.get(), *pregunta) == 1;
  return salir || sinPreguntar_;
}

void AplicacionTravia::pedirPlazo() {
  // An end the session asked for has a few seconds; finishing recordings may take their limit.
  plataforma::prorrogarTerminar(contexto_.motor->grabando() ? kPlazoGrabaciones : kPlazoTerminar);
}

void AplicacionTravia::salirSinPreguntar() {
  sinPreguntar_ = true;
  // At once: the session's request gives only a few seconds, and recordings must not be cut while a dialog
  // is still being closed.
  pedirPlazo();
  // A modal dialog runs a loop of its own that the quit cannot end, and the window does not close while
  // one is open: close them, the innermost first. A dialog that refuses stops the loop.
  for (QWidget* modal = QApplication::activeModalWidget(); modal;) {
    if (auto* dialogo = qobject_cast<QDialog*>(modal)) {
      dialogo->reject();
    } else {
      modal->close();
    }
    QWidget* siguiente = QApplication::activeModalWidget();
    if (siguiente == modal) break;
    modal = siguiente;
  }
  ventana_->close();
}

void AplicacionTravia::terminar() {
  if (terminada_) return;
  terminada_ = true;
  pedirPlazo();
  // Waits for the recordings to be finished, so the files a quit leaves are complete; the loop does not turn
  // meanwhile, so a small window drawn once says why the program has not gone yet.
  std::unique_ptr<QLabel> espera;
  if (contexto_.motor->grabando()) {
    espera = std::make_unique<QLabel>(TQ("Terminando las grabaciones…"));
    espera->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    espera->setMargin(20);
    espera->show();
    espera->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  contexto_.motor->detenerTodo();
}

void AplicacionTravia::alMostrar() {
  if (PruebaTravia::activa()) {
    PruebaTravia::ejecutar(
        contexto_.motor, contexto_.control, [this] { salirSinPreguntar(); },
        []() -> std::optional<std::string> {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) return std::to_string(w->winId());
          }
          return std::nullopt;
        });
  } else {
    abrirVista(*contexto_.motor);
  }
}

int AplicacionTravia::ejecutar(int argc, char** argv, std::shared_ptr<AlmacenClaves> claves) {
  // Before any thread exists, so that none of them is interrupted by the end request.
  plataforma::bloquearSenalesTerminar();
  QApplication qt(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quelmara"));
  QApplication::setApplicationName(QStringLiteral("Quelmara Travia"));
  Paleta::aplicar(qt);
  auto cola = std::make_shared<ColaPrincipalQt>();
  plataforma::ColaPrincipal::instalar(cola);
  AlmacenClaves::instalar(std::move(claves));
  int codigo = 0;
  // The session's end request quits in order, without a question nobody would answer. Taken from here on,
  // so one that comes while the engine is still starting is honoured too: the quit then runs once the loop
  // turns, or, when the start does not finish in time, the process ends anyway. A request that comes once
  // the loop has ended finds the queue stopped and is dropped.
  auto app = std::make_shared<std::atomic<AplicacionTravia*>>(nullptr);
  plataforma::vigilarSenalesTerminar(
      [app](int senal) {
        std::fprintf(stderr, "Quelmara Travia: %s\n", T("señal {0} recibida, terminando", senal).c_str());
        plataforma::ColaPrincipal::async([app] {
          if (auto* a = app->load()) a->salirSinPreguntar();
        });
      },
      kPlazoTerminar,
      [] {
        std::fprintf(stderr, "%s\n", T("{0}: no terminó en orden a tiempo; sale sin más", "Quelmara Travia").c_str());
      });
  {
    AplicacionTravia aplicacion(dependenciasDelSistema());
    app->store(&aplicacion);
    aplicacion.ventana().show();
    codigo = QApplication::exec();
    cola->detener();
    aplicacion.terminar();
    app->store(nullptr);
  }
  return codigo != 0 ? codigo : PruebaTravia::codigoSalida();
}

}  // namespace travia
