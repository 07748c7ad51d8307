// The application. With a display (DISPLAY, WAYLAND_DISPLAY or an explicit
// QT_QPA_PLATFORM) it opens the main window; otherwise, or with
// TRAVIA_SIN_VENTANA set, it runs without one: the engine runs the saved show
// until the session asks the program to end (SIGINT, SIGTERM), then
// everything stops in order, recordings are finished and both documents are
// saved; a program stuck where it cannot end in order ends after a few
// seconds all the same. With TRAVIA_PRUEBA set either way runs the
// self-test, which ends the program the same way when it is done.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include <fmt/core.h>

#include "app/ConsolaSinVentana.h"
#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "engine/SistemaMotor.h"
#include "engine/selftest/PruebaTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "foundation/documents/AlmacenClaves.h"
#include "platform/clock/Hilo.h"
#include "platform/draw/AplicacionGrafica.h"
#include "platform/env/Entorno.h"
#include "platform/env/SenalesTerminar.h"
#include "platform/queues/ColaPrincipal.h"
#include "platform/web/MotorWeb.h"
#include "streaming/keys/Llavero.h"
#include "travia/version.h"
#include "ui/main/shell/AplicacionTravia.h"

namespace {

bool conVentana() {
  using travia::plataforma::Entorno;
  if (Entorno::leer("TRAVIA_SIN_VENTANA")) return false;
  return Entorno::leer("QT_QPA_PLATFORM") || Entorno::leer("DISPLAY") || Entorno::leer("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace travia;
  // Before any thread of ours exists, so none inherits the AVX state a library's start-up code left in use.
  plataforma::limpiarEstadoAvx();
  // Before the sound library sizes its shared buffer, which a file-size limit would otherwise answer with a
  // silent end; the window's run and the self-test's alike.
  plataforma::ignorarLimiteTamanoArchivo();
  if (conVentana()) {
    // Before the window's Qt application exists, as the web engine needs.
    // Without the window no Qt loop runs to load pages in, so it stays unready.
    plataforma::prepararMotorWeb();
    return AplicacionTravia::ejecutar(argc, argv, std::make_shared<Llavero>());
  }
  // Before any thread exists, so that none of them is interrupted by the end request.
  plataforma::bloquearSenalesTerminar();
  // Qt takes the thread that makes its application object for the main one; made here, not by whichever
  // source thread first decodes an image or draws text.
  plataforma::asegurarAplicacionGrafica();

  auto bucle = std::make_shared<plataforma::BucleAsioPrincipal>();
  plataforma::ColaPrincipal::instalar(bucle);
  AlmacenClaves::instalar(std::make_shared<Llavero>());

  // Shared with the signal's watcher, which may still hold it while the process ends.
  auto terminar = std::make_shared<std::atomic<bool>>(false);
  plataforma::vigilarSenalesTerminar(
      [terminar, bucle](int senal) {
        ConsolaSinVentana::linea(T("señal {0} recibida, terminando", senal));
        terminar->store(true);
        bucle->async([] {});  // wakes the loop so it looks at the flag
      },
      AplicacionTravia::kPlazoTerminar,
      [] { ConsolaSinVentana::linea(T("{0}: no terminó en orden a tiempo; sale sin más", kNombreAplicacion)); });

  std::shared_ptr<MotorTravia> motor;
  std::shared_ptr<ControlVivo> control;
  std::unique_ptr<ConsolaSinVentana> consola;
  bucle->async([&motor, &control, &consola, terminar, bucle] {
    motor = MotorTravia::crear(dependenciasDelSistema());
    control = ControlVivo::crear(motor);
    consola = std::make_unique<ConsolaSinVentana>(*motor, *control);
    ConsolaSinVentana::linea(
        T("{0} {1}: en marcha sobre «{2}»", kNombreAplicacion, kVersion, Perfil::carpeta().string()));
    if (PruebaTravia::activa()) {
      PruebaTravia::ejecutar(motor, control, [terminar, bucle] {
        terminar->store(true);
        bucle->async([] {});
      });
    }
  });
  while (!bucle->procesarHasta([&] { return terminar->load(); }, std::chrono::hours(1))) {}

  // The end runs on the main queue like everything else the engine does.
  bucle->async([&motor, &control, &consola] {
    if (!motor) return;
    // Finishing recordings waits for their files, up to the limit the control sets.
    plataforma::prorrogarTerminar(motor->grabando() ? AplicacionTravia::kPlazoGrabaciones
                                                    : AplicacionTravia::kPlazoTerminar);
    const auto h = motor->compositor().horizontal->estadisticas();
    const auto v = motor->compositor().vertical->estadisticas();
    const auto pico = motor->mezclador().medidorMaestro().leer().retencionPicoDB;
    motor->detenerTodo();
    ConsolaSinVentana::linea(fmt::format(
        "{}: lienzo horizontal {} cuadros, lienzo vertical {} cuadros, {} bloques de audio mezclados, pico {:.1f} dB",
        kNombreAplicacion, h.cuadrosRenderizados, v.cuadrosRenderizados, motor->mezclador().bloquesEntregados(),
        std::max(pico[0], pico[1])));
    consola.reset();
    control.reset();
    motor.reset();
  });
  bucle->procesarPendientes();
  bucle->detener();
  return PruebaTravia::codigoSalida();
}
