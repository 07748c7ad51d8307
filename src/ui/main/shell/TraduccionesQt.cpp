#include "ui/main/shell/TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "foundation/Idioma.h"
#include "ui/base/PuenteMotor.h"

namespace travia {

TraduccionesQt::TraduccionesQt(PuenteMotor& puente, QObject* padre) : QObject(padre) {
  aplicar();
  connect(&puente, &PuenteMotor::idiomaCambiado, this, &TraduccionesQt::aplicar);
}

TraduccionesQt::~TraduccionesQt() = default;

void TraduccionesQt::aplicar() {
  // Removed first, so switching to English leaves Qt's own texts.
  traductor_.reset();
  if (Idioma::compartido().esIngles()) return;
  auto traductor = std::make_unique<QTranslator>();
  if (!traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;
  }
  QCoreApplication::installTranslator(traductor.get());
  traductor_ = std::move(traductor);
}

}  // namespace travia
