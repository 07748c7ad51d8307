#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace travia {

// The interface's icons by the designed symbol name (the key the source
// catalogue also stores): our own monochrome SVGs (kit/iconos/<clave>.svg,
// listed in iconos.qrc) tinted to a colour, or the desktop theme's icon of
// the same meaning when no SVG is bundled.
// Thread: main thread.
namespace Iconos {

QIcon icono(const QString& clave, const QColor& color = Qt::white, int tamano = 16);
// Whether the key has a bundled SVG.
bool incluido(const QString& clave);
// The keys asked for that have no bundled SVG, each once, in the order first
// asked: a desktop without an icon theme draws nothing for them.
QStringList sinIncluir();

}  // namespace Iconos
}  // namespace travia
