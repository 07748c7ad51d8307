#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Senal.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"
#include "ui/base/Costuras.h"

class QApplication;
class QWidget;

namespace travia {
namespace plataforma {
class BackendColaPrincipal;
}
class AplicacionTravia;
class ColaPrincipalQt;
class MotorTravia;
class VentanaPrincipal;
struct ContextoVentana;
}  // namespace travia

namespace travia::pruebas {

class AlmacenClavesMemoria;
class MultitransmisionesVistas;

// The test process's QApplication: offscreen, the dark look, a settings
// folder of its own (XDG_CONFIG_HOME), built on first use and kept for the
// life of the process.
QApplication& aplicacionQt();

// The interface on the real engine: a data folder whose profile is written
// before the engine starts (small, slow canvases, no global audio, so no
// sound server is needed), a key store in memory, the main queue on Qt's
// loop, and blocking calls answered by the test. The window is built but not
// shown.
// Thread: the test's thread, which is Qt's GUI thread.
class EntornoUI {
 public:
  static Perfil perfilPequeno();

  explicit EntornoUI(const std::function<void(Perfil&)>& ajustar = {},
                     const std::optional<Coleccion>& coleccion = std::nullopt);
  ~EntornoUI();
  EntornoUI(const EntornoUI&) = delete;
  EntornoUI& operator=(const EntornoUI&) = delete;

  AplicacionTravia& app() { return *app_; }
  ContextoVentana& contexto();
  MotorTravia& motor();
  VentanaPrincipal& ventana();
  // Shows the window and waits until it is exposed.
  void mostrar();

  // Turns Qt's loop (and so the main queue) until the condition holds or the limit passes.
  static bool esperar(const std::function<bool()>& condicion, std::chrono::milliseconds limite = std::chrono::seconds(10));
  // Turns the loop until what was posted so far has run.
  static void procesar();
  // Saves what the widget shows as build/ui-capturas/<nombre>.png, for a person to look at; never compared.
  static void capturar(QWidget* widget, const std::string& nombre);

  const std::filesystem::path& carpeta() const { return carpeta_.ruta(); }

  // What the stubbed blocking calls saw, and how the prompt answers.
  std::vector<Pregunta> preguntas;
  int respuesta = 0;
  std::vector<QString> rutasAbiertas;
  bool hayNavegadorArchivos = true;
  std::vector<QUrl> enlacesAbiertos;
  int acercaDe = 0;
  std::shared_ptr<AlmacenClavesMemoria> almacen;

 private:
  CarpetaTemporal carpeta_{"travia-ui"};
  EntornoPrueba entorno_;
  std::shared_ptr<ColaPrincipalQt> cola_;
  std::shared_ptr<plataforma::BackendColaPrincipal> anterior_;
  std::unique_ptr<AplicacionTravia> app_;
  // The test's queue stays installed until every multistream the show had is closed.
  std::unique_ptr<MultitransmisionesVistas> multitransmisiones_;
};

}  // namespace travia::pruebas
