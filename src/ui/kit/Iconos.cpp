/*
 * Builds icons from a key, tinting a bundled SVG or falling back to the desktop theme. Lookups of
 * bundled files go through ruta, which registers the resources before giving out a path. Keys that
 * miss are remembered in one list shared by icono and sinIncluir.
 */
#include "ui/kit/Iconos.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// A static library's resources are registered only when asked for by name.
static void registrarIconos() { Q_INIT_RESOURCE(iconos); }

namespace travia::Iconos {

namespace {

QString ruta(const QString& clave) {
  // A local static runs the registration once, on first use; the comma supplies a value to store.
  // The helper is outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
  static const bool registrados = (registrarIconos(), true);
  (void)registrados;
  return QStringLiteral(":/iconos/%1.svg").arg(clave);
}

// The freedesktop names for the keys the theme knows.
QString nombreTema(const QString& clave) {
  static const QHash<QString, QString> nombres = {
      {"plus", "list-add"},
      {"minus", "list-remove"},
      {"minus.circle", "list-remove"},
      {"gearshape", "preferences-system"},
      {"chevron.up", "go-up"},
      {"chevron.down", "go-down"},
      {"xmark.circle.fill", "window-close"},
      {"trash", "edit-delete"},
      {"exclamationmark.triangle.fill", "dialog-warning"},
      {"arrow.right.circle.fill", "go-next"},
      {"speaker.wave.2.fill", "audio-volume-high"},
      {"speaker.slash.fill", "audio-volume-muted"},
      {"speaker.wave.2", "audio-volume-medium"},
      {"dot.radiowaves.left.and.right", "network-wireless"},
      {"square.and.arrow.down", "document-save"},
      {"display", "video-display"},
      {"macwindow", "preferences-system-windows"},
      {"app.badge", "application-x-executable"},
      {"web.camera", "camera-web"},
      {"mic", "audio-input-microphone"},
      {"play.rectangle", "video-x-generic"},
      {"music.note.list", "audio-x-generic"},
      {"photo", "image-x-generic"},
      {"paintpalette", "applications-graphics"},
      {"textformat", "insert-text"},
      {"globe", "applications-internet"},
  };
  // A key outside the table yields an empty name, not an error.
  return nombres.value(clave);
}

QStringList& clavesSinIncluir() {
  static QStringList claves;
  return claves;
}

}  // namespace

bool incluido(const QString& clave) { return QFile::exists(ruta(clave)); }

QStringList sinIncluir() { return clavesSinIncluir(); }

QIcon icono(const QString& clave, const QColor& color, int tamano) {
  if (!incluido(clave)) {
    if (!clavesSinIncluir().contains(clave)) clavesSinIncluir().append(clave);
    return QIcon::fromTheme(nombreTema(clave));
  }
  QSvgRenderer svg(ruta(clave));
  QIcon resultado;
  // One pixmap per pixel ratio: a size of 16 gives 16 and 32 px images, both 16 logical pixels
  // wide.
  for (const int escala : {1, 2}) {
    QPixmap imagen(tamano * escala, tamano * escala);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    // SourceIn keeps the drawn alpha and replaces the colour, so the SVG supplies only the shape.
    // This needs the transparent fill made beforehand.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(imagen.rect(), color);
    p.end();
    // Set after painting: earlier, the painter would work in logical units and the drawing above,
    // measured in device pixels, would come out twice too large at scale 2.
    imagen.setDevicePixelRatio(escala);
    resultado.addPixmap(imagen);
  }
  return resultado;
}

}  // namespace travia::Iconos
