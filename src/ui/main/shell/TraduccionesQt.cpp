#include "ui/main/shell/TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "foundation/Idioma.h"
#include "ui/base/PuenteMotor.h"
#include "ui/kit/NumerosInterfaz.h"

namespace travia {

namespace {

// Texts of Qt's file panel that Qt's own Spanish table lacks (their context
// was renamed after the table was made), so the panel said "Folder".
class TextosQtFaltantes final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* contexto, const char* texto, const char* /*desambiguacion*/, int /*n*/) const override {
    if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0) return {};
    if (qstrcmp(texto, "Folder") == 0) return QStringLiteral("Carpeta");
    if (qstrcmp(texto, "Drive") == 0) return QStringLiteral("Unidad");
    return {};
  }
};

}  // namespace

TraduccionesQt::TraduccionesQt(PuenteMotor& puente, QObject* padre) : QObject(padre) {
  aplicar();
  connect(&puente, &PuenteMotor::idiomaCambiado, this, &TraduccionesQt::aplicar);
}

TraduccionesQt::~TraduccionesQt() = default;

void TraduccionesQt::aplicar() {
  // Dates, sizes and numbers in Qt's own dialogs; documents are written without any locale, so this changes
  // only what is shown.
  QLocale::setDefault(localeInterfaz());
  // Removed first, so switching to English leaves Qt's own texts.
  traductor_.reset();
  faltantes_.reset();
  if (Idioma::compartido().esIngles()) return;
  // Installed first, so Qt's table, installed after it, is asked first.
  faltantes_ = std::make_unique<TextosQtFaltantes>();
  QCoreApplication::installTranslator(faltantes_.get());
  auto traductor = std::make_unique<QTranslator>();
  if (!traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;
  }
  QCoreApplication::installTranslator(traductor.get());
  traductor_ = std::move(traductor);
}

}  // namespace travia
