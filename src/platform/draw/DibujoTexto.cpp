/*
 * Renders styled text into a premultiplied BGRA buffer and turns raw file bytes into UTF-8.
 * dibujarTexto splits the text into paragraphs, and maquetar breaks each into lines of glyph
 * outlines, reusing shapes through Contornos. The lines' count and widths fix the canvas size,
 * then shadow, outline and fill are painted in that order, each over the last. The outline cache
 * lives for one call, so calls share no state here beyond Qt's application object.
 */
#include "platform/draw/DibujoTexto.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringDecoder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <mutex>
#include <vector>

#include "platform/draw/AplicacionGrafica.h"
#include "platform/draw/ConversionQImage.h"

namespace travia::plataforma {

namespace {

// Kept as a double so sizes are clamped before they are cast to int, where a huge value would
// overflow.
constexpr double kLadoMaximo = BufferPixeles::kLadoMaximo;

QColor color(std::uint32_t argb) { return QColor::fromRgba(argb); }

struct Linea {
  std::vector<QPainterPath> glifos;  // baseline at y = 0, starting at x = 0
  double ancho = 0;
};

// Outlines by font and glyph: a text repeats few glyphs many times, and
// making an outline runs the font's hinting program each time.
class Contornos {
 public:
  const QPainterPath& de(const QRawFont& fuente, quint32 glifo) {
    // The key joins family, style and pixel size with a separator character so that neighbouring
    // parts cannot run together. References stay valid as the cache grows, because neither map
    // moves its elements.
    auto& porGlifo = porFuente_[fuente.familyName() + u'\x1F' + fuente.styleName() + u'\x1F' +
                                QString::number(fuente.pixelSize())];
    auto it = porGlifo.find(glifo);
    if (it == porGlifo.end()) it = porGlifo.emplace(glifo, fuente.pathForGlyph(glifo)).first;
    return it->second;
  }

 private:
  std::map<QString, std::unordered_map<quint32, QPainterPath>> porFuente_;
};

// Every line of the paragraph as glyph outlines.
void maquetar(const QString& parrafo, const QFont& fuente, double anchoAjuste, Contornos& contornos,
              std::vector<Linea>& lineas) {
  QTextLayout layout(parrafo, fuente);
  QTextOption opcion;
  // Without a wrap width, lines get a width of 1e9, so only the paragraph's end closes them.
  opcion.setWrapMode(anchoAjuste > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(opcion);
  layout.beginLayout();
  while (true) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(anchoAjuste > 0 ? anchoAjuste : 1e9);
  }
  layout.endLayout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine l = layout.lineAt(i);
    Linea linea;
    linea.ancho = l.naturalTextWidth();
    // Glyph positions are relative to the whole layout; subtracting the line's left edge and
    // baseline puts each line at the origin, ready to be placed by the caller.
    const QPointF base(l.x(), l.y() + l.ascent());
    for (const QGlyphRun& run : l.glyphRuns()) {
      const QRawFont raw = run.rawFont();
      const auto indices = run.glyphIndexes();
      const auto posiciones = run.positions();
      for (qsizetype g = 0; g < indices.size(); ++g)
        linea.glifos.push_back(contornos.de(raw, indices[g]).translated(posiciones[g] - base));
    }
    lineas.push_back(std::move(linea));
  }
}

}  // namespace

// Returns nothing for empty text, a canvas without area or a failed allocation. The application
// object must exist before the first font is used.
std::optional<TextoDibujado> dibujarTexto(std::string_view texto, const EstiloTexto& e) {
  if (texto.empty()) return std::nullopt;
  asegurarAplicacionGrafica();

  QFont fuente(QString::fromStdString(e.familia));
  // Keeps the size between 1 and 4096 pixels: 0.3 rounds to 0 and becomes 1, as Qt takes only
  // positive pixel sizes.
  fuente.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(e.tamano, 4096.0)))));
  fuente.setBold(e.negrita);
  fuente.setItalic(e.cursiva);
  fuente.setStyleStrategy(e.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
  const QFontMetricsF m(fuente);
  const double a = m.ascent();
  const int h = static_cast<int>(std::ceil(a + m.descent() + m.leading()));

  const double w0 = std::max(e.anchoColumna, 0.0);
  const bool ajustar = e.ajusteLinea && w0 > 0;
  std::vector<Linea> lineas;
  Contornos contornos;
  // An empty paragraph is laid out as one blank, so it still takes up a line: "a\n\nb" gives three
  // lines.
  for (const QString& p : QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())).split(u'\n'))
    maquetar(p.isEmpty() ? QStringLiteral(" ") : p, fuente, ajustar ? w0 : 0, contornos, lineas);
  if (lineas.empty()) return std::nullopt;

  double mayor = 0;
  for (const auto& l : lineas) mayor = std::max(mayor, l.ancho);
  const double cw = w0 > 0 ? w0 : std::ceil(mayor);
  // An outline thinner than one pixel is widened to one; zero or less means none.
  const double c = e.contorno > 0 ? std::max(e.contorno, 1.0) : 0;
  const double s = e.sombra ? std::max(e.desplazamientoSombra, 0.0) : 0;
  // The outline needs room on both sides, the shadow only to the right and below: a column of 100
  // with c = 2 and s = 3 gives 100 + 4 + 3 = 107.
  const double anchoD = std::min(std::ceil(cw + 2 * c + s), kLadoMaximo);
  const double altoD = std::min(std::ceil(static_cast<double>(lineas.size()) * h + 2 * c + s), kLadoMaximo);
  // Written as a negation so that NaN, for instance from the shadow's offset, is refused too.
  if (!(anchoD > 0) || !(altoD > 0)) return std::nullopt;
  const int W = static_cast<int>(anchoD), H = static_cast<int>(altoD);

  QImage lienzo(W, H, QImage::Format_ARGB32_Premultiplied);
  if (lienzo.isNull()) return std::nullopt;
  lienzo.fill(Qt::transparent);
  if ((e.colorFondo >> 24) != 0) lienzo.fill(color(e.colorFondo));

  // The outlines and decorations of each line at its origin, as one path per
  // line and as one per glyph. Qt's rasterizer slows down far beyond
  // proportion on a path that spans many glyphs (seconds for a page), while
  // shapes of one opaque colour look the same drawn one by one; a colour
  // seen through takes the line's path, so overlaps do not darken. Lines
  // below the picture's foot are left out.
  std::vector<QPainterPath> porLinea;
  std::vector<QPainterPath> porPieza;
  const double t = std::max(m.lineWidth(), 1.0);
  TextoDibujado r;
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    const auto& l = lineas[i];
    double desplazamiento = 0;
    if (e.alineacion == AlineacionTexto::centro) desplazamiento = (cw - l.ancho) / 2;
    if (e.alineacion == AlineacionTexto::derecha) desplazamiento = cw - l.ancho;
    const double x = std::round(desplazamiento + c);
    // Rounded to whole pixels: with c = 2, h = 24 and a = 18.2 the baselines fall at 20 and 44.
    const double y = std::round(c + static_cast<double>(i) * h + a);
    if (i == 0) {
      r.xPrimeraLinea = static_cast<int>(x);
      r.lineaBasePrimera = static_cast<int>(y);
    }
    if (y - a - c > H) break;
    QPainterPath linea;
    linea.setFillRule(Qt::WindingFill);
    // Adds the piece to both lists, so the two ways of painting cover the same shapes. Winding
    // fill keeps overlapping parts solid, where the odd-even rule would cut holes.
    const auto anadir = [&](QPainterPath pieza) {
      pieza.setFillRule(Qt::WindingFill);
      linea.addPath(pieza);
      porPieza.push_back(std::move(pieza));
    };
    for (const auto& g : l.glifos)
      if (!g.isEmpty()) anadir(g.translated(x, y));
    QPainterPath decoracion;
    if (l.ancho > 0 && e.subrayado) decoracion.addRect(QRectF(x, y + m.underlinePos() - t / 2, l.ancho, t));
    // Centred half an x-height above the baseline: with y = 44, x-height 10 and t = 2 the bar
    // covers 38 to 40.
    if (l.ancho > 0 && e.tachado) decoracion.addRect(QRectF(x, y - m.xHeight() / 2 - t / 2, l.ancho, t));
    if (!decoracion.isEmpty()) anadir(std::move(decoracion));
    porLinea.push_back(std::move(linea));
  }
  const auto trazos = [&](bool opaco) -> const std::vector<QPainterPath>& { return opaco ? porPieza : porLinea; };
  const auto esOpaco = [](std::uint32_t argb) { return (argb >> 24) == 0xFF; };

  QPainter p(&lienzo);
  p.setRenderHint(QPainter::Antialiasing, e.antialias);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QPen pluma = [&] {
    // A stroke is centred on its path, so a width of 2c leaves c outside the glyph; the fill
    // painted later goes over the inner half.
    QPen q(color(e.colorContorno), 2 * c, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return q;
  }();
  if (e.sombra) {
    // One layer, composited once at the shadow's alpha, so where fill and
    // outline overlap the shadow does not darken twice.
    QImage capa(W, H, QImage::Format_ARGB32_Premultiplied);
    capa.fill(Qt::transparent);
    {
      QPainter pc(&capa);
      pc.setRenderHint(QPainter::Antialiasing, e.antialias);
      const QColor opaco = color(e.colorSombra | 0xFF000000u);
      QPen q = pluma;
      q.setColor(opaco);
      q.setCapStyle(Qt::FlatCap);
      // Opaque in its own layer, whatever the shadow's alpha.
      for (const auto& trazo : trazos(true)) {
        const QPainterPath movido = trazo.translated(s, s);
        pc.fillPath(movido, opaco);
        if (c > 0) pc.strokePath(movido, q);
      }
    }
    // The alpha left out of the layer is applied here, once: 0x80 gives 128 / 255, about 0.5.
    p.setOpacity(static_cast<double>(e.colorSombra >> 24) / 255.0);
    p.drawImage(0, 0, capa);
    p.setOpacity(1);
  }
  if (c > 0)
    for (const auto& trazo : trazos(esOpaco(e.colorContorno))) p.strokePath(trazo, pluma);
  QBrush relleno(color(e.color1));
  if (e.color1 != e.color2) {
    // The gradient spans the lines without the margins: two lines of 24 with c = 2 and s = 3 make
    // H = 55, so it runs from 2 to 50. Beyond that the end colours continue.
    QLinearGradient g(0, c, 0, H - c - s);
    g.setColorAt(0, color(e.color1));
    g.setColorAt(1, color(e.color2));
    g.setSpread(QGradient::PadSpread);
    relleno = QBrush(g);
  }
  // Both colours must be opaque to paint glyph by glyph, as a gradient between them can be
  // see-through anywhere if either is.
  for (const auto& trazo : trazos(esOpaco(e.color1) && esOpaco(e.color2))) p.fillPath(trazo, relleno);
  // The painter has to finish with the canvas before its pixels are copied out.
  p.end();

  r.buffer = bufferDesdeQImage(lienzo);
  if (!r.buffer) return std::nullopt;
  // Counts every line laid out, including those left out below the picture's foot.
  r.lineas = static_cast<int>(lineas.size());
  r.altoLinea = h;
  return r;
}

// A UTF-16 mark stays in the input, since the decoder takes the byte order from it; malformed
// UTF-16 gives an empty string. Other bytes are read as UTF-8 and, if any are invalid, the whole
// text is read again as Latin-1, which accepts every byte: "caf\xE9" becomes "café".
std::string textoDesdeBytes(std::string_view b) {
  const auto empieza = [b](std::string_view marca) { return b.substr(0, marca.size()) == marca; };
  QString texto;
  if (empieza("\xFF\xFE") || empieza("\xFE\xFF")) {
    QStringDecoder d(QStringConverter::Utf16);
    texto = d(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())));
    if (d.hasError()) texto.clear();
  } else {
    if (empieza("\xEF\xBB\xBF")) b.remove_prefix(3);
    // Stateless makes a sequence cut off at the end count as an error, instead of waiting for more
    // input.
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    texto = d(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())));
    if (d.hasError()) texto = QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size()));
  }
  return texto.toStdString();
}

}  // namespace travia::plataforma
