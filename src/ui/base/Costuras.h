#pragma once

#include <QString>
#include <QUrl>
#include <QStringList>

#include <functional>
#include <optional>

#include "ui/base/ElegirArchivos.h"

class QWidget;

namespace travia {

// A question with buttons, asked modally over a window.
// Thread: plain value.
struct Pregunta {
  QString titulo;
  QString texto;
  QStringList botones;     // left to right; the first is the default and the cancel answer
};

// The blocking calls of the interface, each replaceable so a test can answer
// without a modal loop. The defaults show a QMessageBox and open through the
// desktop.
// Thread: main thread.
struct Costuras {
  // The index of the button chosen; the first one when the question is dismissed.
  std::function<int(QWidget* padre, const Pregunta& pregunta)> preguntar;
  // Opens a local folder or file in the desktop's browser; false when the desktop has nothing to open it with.
  std::function<bool(const QString& ruta)> abrirRuta;
  // Opens a web address (a service's key page) in the desktop's browser; the result is ignored.
  std::function<void(const QUrl& enlace)> abrirEnlace;
  // The open panel of file and folder rows: the chosen paths, none when cancelled.
  std::function<QStringList(QWidget* padre, const PeticionArchivos& peticion)> elegirArchivos;
  // The colour picker of colour rows, with opacity when `alfa`; nothing when cancelled.
  std::function<std::optional<QColor>(QWidget* padre, const QColor& inicial, bool alfa)> elegirColor;
  // Shows the About panel.
  std::function<void(QWidget* padre)> acercaDe;

  static Costuras predeterminadas();
};

// Opens a folder the program writes into (the recordings folder) in the desktop's browser, making it first
// when it does not exist yet, as a recording into it would; when it cannot be made or nothing can open it,
// tells the operator why and where it is (the whole path, selectable), so the action is never silent.
void abrirCarpetaODecirDonde(QWidget* padre, const Costuras& costuras, const QString& ruta);

// The About panel's text: the product name, the version and what it does.
QString textoAcercaDe();

}  // namespace travia
