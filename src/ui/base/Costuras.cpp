#include "ui/base/Costuras.h"

#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "foundation/Idioma.h"
#include "foundation/Marca.h"
#include "output/recording/ErrorSistema.h"
#include "platform/desktop/RevelarArchivo.h"
#include "ui/base/TextoQt.h"

namespace travia {

namespace {
constexpr int anchoPregunta = 460;
}  // namespace

QString textoAcercaDe() {
  return QStringLiteral("<b>Quelmara Travia</b><br>") + TQ("Versión {0}", Marca::version()).toHtmlEscaped() +
         QStringLiteral("<br>") + TQ("Transmisión en vivo y grabación, horizontal y vertical.").toHtmlEscaped();
}

void abrirCarpetaODecirDonde(QWidget* padre, const Costuras& costuras, const QString& ruta) {
  // A folder not made yet is one a recording would make; the desktop cannot open what is not there, and would
  // be taken for having no program for folders.
  std::error_code fallo;
  const std::filesystem::path carpeta(QFile::encodeName(ruta).toStdString());
  std::filesystem::create_directories(carpeta, fallo);
  if (!fallo && !std::filesystem::is_directory(carpeta)) fallo = std::make_error_code(std::errc::not_a_directory);
  if (fallo) {
    costuras.preguntar(
        padre, Pregunta{TQ("No se pudo abrir la carpeta"),
                        TQ("La carpeta no existe y no se pudo crear: {0}. Está en:", textoErrorSistema(fallo.value())) +
                            QStringLiteral("\n") + ruta,
                        {TQ("Aceptar")}});
    return;
  }
  if (costuras.abrirRuta(ruta)) return;
  costuras.preguntar(padre,
                     Pregunta{TQ("No se pudo abrir la carpeta"),
                              TQ("No se encontró un programa para mostrarla. Está en:") + QStringLiteral("\n") + ruta,
                              {TQ("Aceptar")}});
}

Costuras Costuras::predeterminadas() {
  Costuras c;
  c.preguntar = [](QWidget* padre, const Pregunta& pregunta) {
    QMessageBox caja(padre);
    caja.setWindowModality(Qt::WindowModal);
    caja.setText(pregunta.titulo);
    caja.setInformativeText(pregunta.texto);
    // A path or an address in a message is there to be copied.
    for (auto* etiqueta : caja.findChildren<QLabel*>()) {
      etiqueta->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    std::vector<QAbstractButton*> botones;
    for (int i = 0; i < pregunta.botones.size(); ++i) {
      // Roles only place the buttons; the answer is which one was pressed.
      const auto rol = i == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
      botones.push_back(caja.addButton(pregunta.botones[i], rol));
    }
    if (!botones.empty()) {
      caja.setDefaultButton(qobject_cast<QPushButton*>(botones.front()));
      caja.setEscapeButton(botones.front());
    }
    // Qt narrows a message box to its longest word, which stacks a sentence in a cramped column: the
    // question and its explanation get the room of a line or two each.
    if (auto* rejilla = qobject_cast<QGridLayout*>(caja.layout())) {
      rejilla->addItem(new QSpacerItem(anchoPregunta, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), rejilla->rowCount(),
                       0, 1, rejilla->columnCount());
    }
    caja.exec();
    for (std::size_t i = 0; i < botones.size(); ++i) {
      if (caja.clickedButton() == botones[i]) return int(i);
    }
    return 0;
  };
  // Not QDesktopServices: it counts starting the desktop's opener command as success, so a desktop with no
  // program for folders would open nothing and say nothing.
  c.abrirRuta = [](const QString& ruta) {
    return plataforma::abrirConProgramaPredeterminado(QFile::encodeName(ruta).toStdString());
  };
  c.abrirEnlace = [](const QUrl& enlace) { QDesktopServices::openUrl(enlace); };
  c.elegirArchivos = &elegirArchivosModal;
  c.elegirColor = [](QWidget* padre, const QColor& inicial, bool alfa) {
    return elegirColorModal(padre, inicial, alfa, QString());
  };
  c.acercaDe = [](QWidget* padre) {
    // The product name is the same in every language.
    QMessageBox::about(padre, QStringLiteral("Quelmara Travia"), textoAcercaDe());
  };
  return c;
}

}  // namespace travia
