#pragma once

#include <QObject>

#include <memory>

class QTranslator;

namespace travia {

class PuenteMotor;

// Qt's own texts (the standard buttons of message boxes, the colour and file
// dialogs) in the interface's language: Qt's Spanish table, and the few texts
// it lacks, while the interface is Spanish, Qt's built-in English otherwise;
// Qt's default locale is the interface language's. Follows every language
// switch; a missing table leaves Qt's English.
// Thread: main thread.
class TraduccionesQt : public QObject {
  Q_OBJECT

 public:
  explicit TraduccionesQt(PuenteMotor& puente, QObject* padre = nullptr);
  ~TraduccionesQt() override;

  void aplicar();

 private:
  std::unique_ptr<QTranslator> traductor_;
  std::unique_ptr<QTranslator> faltantes_;
};

}  // namespace travia
