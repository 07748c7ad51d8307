#include "platform/draw/DecodificadorImagen.h"

#include "platform/draw/AplicacionGrafica.h"
#include "platform/draw/ConversionQImage.h"
#include "platform/draw/LectorHEIF.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QString>

#include <filesystem>

namespace travia::plataforma {

namespace {

std::size_t bytesCuadro(const QSize& s) {
  return static_cast<std::size_t>(s.width()) * static_cast<std::size_t>(s.height()) * 4;
}

bool dentroDeLimites(const QSize& s) {
  return s.width() <= kLadoMaximoImagen && s.height() <= kLadoMaximoImagen &&
         bytesCuadro(s) <= kBytesMaximosImagen;
}

// A reader whose header has been read and checked. Directories and other
// non-files are refused here: Qt would try to read them as devices.
std::expected<TamanoPixeles, FalloImagen> abrir(QImageReader& lector, const std::string& ruta) {
  std::error_code e;
  if (!std::filesystem::is_regular_file(ruta, e)) return std::unexpected(FalloImagen::noSeAbre);
  lector.setFileName(QString::fromStdString(ruta));
  lector.setAutoTransform(true);
  // Qt's own guard, in whole megabytes, kept in step with ours.
  lector.setAllocationLimit(static_cast<int>(kBytesMaximosImagen >> 20));
  if (!lector.canRead()) return std::unexpected(FalloImagen::noSeAbre);
  const QSize s = lector.size();
  if (!s.isValid() || s.isEmpty()) return std::unexpected(FalloImagen::noSeAbre);
  if (!dentroDeLimites(s)) return std::unexpected(FalloImagen::demasiadoGrande);
  const bool girada = (lector.transformation() & QImageIOHandler::TransformationRotate90) != 0;
  return girada ? TamanoPixeles{s.height(), s.width()} : TamanoPixeles{s.width(), s.height()};
}

}  // namespace

std::expected<TamanoPixeles, FalloImagen> leerTamanoImagen(const std::string& ruta) {
  if (LectorHEIF::reconoce(ruta)) return LectorHEIF::tamano(ruta);
  asegurarAplicacionGrafica();
  QImageReader lector;
  return abrir(lector, ruta);
}

std::expected<CuadrosImagen, FalloImagen> decodificarImagen(const std::string& ruta, int maxCuadros) {
  if (LectorHEIF::reconoce(ruta)) {
    if (maxCuadros <= 0) return std::unexpected(FalloImagen::sinCuadros);
    return LectorHEIF::decodificar(ruta);
  }
  asegurarAplicacionGrafica();
  QImageReader lector;
  const auto tamano = abrir(lector, ruta);
  if (!tamano) return std::unexpected(tamano.error());
  int total = lector.imageCount();
  // Formats that cannot count say 0 and still hold one image.
  if (total <= 0) total = 1;
  const int n = std::min(total, maxCuadros);
  if (n <= 0) return std::unexpected(FalloImagen::sinCuadros);

  CuadrosImagen r;
  std::size_t usados = 0;
  // Each read moves the reader on to the next frame.
  for (int i = 0; i < n; ++i) {
    // Every frame's own size is checked before it is decoded, and the
    // frames together stay within the byte limit.
    const QSize s = lector.size().isValid() ? lector.size() : QSize(tamano->ancho, tamano->alto);
    if (!dentroDeLimites(s) || usados + bytesCuadro(s) > kBytesMaximosImagen) break;
    QImage img;
    if (!lector.read(&img) || img.isNull()) continue;
    auto buffer = bufferDesdeQImage(img);
    if (!buffer) continue;
    usados += bytesCuadro(s);
    r.cuadros.push_back(std::move(buffer));
    const int retardo = lector.nextImageDelay();
    r.retardos.push_back(total > 1 ? retardo / 1000.0 : -1.0);
  }
  if (r.cuadros.empty()) return std::unexpected(FalloImagen::sinCuadros);
  return r;
}

}  // namespace travia::plataforma
