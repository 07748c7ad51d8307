#pragma once

#include <QColor>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace travia {

// What an open panel offers: folders, files, one or several, of which types
// (file name patterns; none means every file), with a message already
// translated.
// Thread: plain value.
struct PeticionArchivos {
  bool carpetas = false;
  bool archivos = true;
  bool multiples = false;
  std::optional<QStringList> tipos{};
  QString mensaje{};

  friend bool operator==(const PeticionArchivos&, const PeticionArchivos&) = default;
};

// The file name patterns of the types the system knows for these extensions
// (a known "png" offers every PNG pattern); an extension of no known type is
// skipped, and with none left there is no restriction at all.
// Thread: main thread.
std::optional<QStringList> tiposDeExtensiones(const std::vector<std::string>& extensiones);

// The modal open panel: the chosen paths in the panel's order, none when
// cancelled. Blocks until it closes.
// Thread: main thread.
QStringList elegirArchivosModal(QWidget* padre, const PeticionArchivos& peticion);

// The modal colour picker, with opacity when `alfa`; nothing when cancelled.
// Thread: main thread.
std::optional<QColor> elegirColorModal(QWidget* padre, const QColor& inicial, bool alfa, const QString& titulo);

}  // namespace travia
