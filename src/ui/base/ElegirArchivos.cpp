#include "ui/base/ElegirArchivos.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>

namespace travia {

namespace {

// Qt's file list writes dates and sizes in the process's locale (the C one
// from the environment); the panel shows them in the interface's, which is
// Qt's default locale.
class FechasEnIdioma final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& indice, int rol) const override {
    const auto* archivos = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (rol == Qt::DisplayRole && archivos && indice.isValid()) {
      const QModelIndex origen = mapToSource(indice);
      if (indice.column() == columnaFecha)
        return QLocale().toString(archivos->lastModified(origen), QLocale::ShortFormat);
      if (indice.column() == columnaTamano && !archivos->isDir(origen)) {
        return QLocale().formattedDataSize(archivos->size(origen));
      }
    }
    return QIdentityProxyModel::data(indice, rol);
  }

 private:
  // QFileSystemModel's columns: name, size, type, date.
  static constexpr int columnaTamano = 1;
  static constexpr int columnaFecha = 3;
};

}  // namespace

std::optional<QStringList> tiposDeExtensiones(const std::vector<std::string>& extensiones) {
  const QMimeDatabase base;
  QStringList patrones;
  for (const auto& extension : extensiones) {
    const QMimeType tipo =
        base.mimeTypeForFile(QStringLiteral("x.") + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
    // The fallback type means the extension is unknown; folders are no data.
    if (!tipo.isValid() || tipo.isDefault() || tipo.name() == QStringLiteral("inode/directory")) continue;
    for (const QString& patron : tipo.globPatterns()) {
      if (!patrones.contains(patron)) patrones.append(patron);
    }
  }
  if (patrones.isEmpty()) return std::nullopt;
  return patrones;
}

QStringList elegirArchivosModal(QWidget* padre, const PeticionArchivos& peticion) {
  QFileDialog panel(padre);
  // Only the panel drawn by Qt lists files through its model; a system panel follows the desktop's language.
  panel.setProxyModel(new FechasEnIdioma(&panel));
  // Only what the caller asks for is set; the message becomes the title, since
  // the panel has no line of its own for it.
  if (peticion.carpetas && !peticion.archivos) {
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    panel.setFileMode(peticion.multiples ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (peticion.tipos) panel.setNameFilter(peticion.tipos->join(QLatin1Char(' ')));
  panel.setWindowTitle(peticion.mensaje);
  if (panel.exec() != QDialog::Accepted) return {};
  return panel.selectedFiles();
}

std::optional<QColor> elegirColorModal(QWidget* padre, const QColor& inicial, bool alfa, const QString& titulo) {
  const QColor elegido =
      QColorDialog::getColor(inicial, padre, titulo, alfa ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions{});
  if (!elegido.isValid()) return std::nullopt;
  return elegido;
}

}  // namespace travia
