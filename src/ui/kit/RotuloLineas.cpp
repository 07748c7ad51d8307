#include "ui/kit/RotuloLineas.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace travia {

namespace {

// Lays parts of the text out in one font and width.
struct Medida {
  QFont letra;
  int ancho;

  // Where each line of the part starts once wrapped to the width, and how long it is.
  std::vector<std::pair<int, int>> trozos(const QString& parte) const {
    QTextLayout disposicion(parte, letra);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposicion.setTextOption(opcion);
    std::vector<std::pair<int, int>> lineas;
    disposicion.beginLayout();
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
      linea.setLineWidth(ancho);
      lineas.emplace_back(linea.textStart(), linea.textLength());
    }
    disposicion.endLayout();
    if (lineas.empty()) lineas.emplace_back(0, 0);  // an empty part still takes its line
    return lineas;
  }

  QStringList envolver(const QString& parte) const {
    QStringList lineas;
    for (const auto& [inicio, largo] : trozos(parte)) lineas << parte.mid(inicio, largo).trimmed();
    return lineas;
  }

  bool cabe(const QString& parte, int lineas) const { return std::ssize(trozos(parte)) <= lineas; }

  // The part in `lineas` lines at most, the rest of it on the last one, cut where the width ends.
  QStringList cortar(const QString& parte, int lineas) const {
    const auto enteras = trozos(parte);
    if (std::ssize(enteras) <= lineas) return envolver(parte);
    QStringList cortadas;
    for (int i = 0; i < lineas - 1; ++i) cortadas << parte.mid(enteras[i].first, enteras[i].second).trimmed();
    const QString resto = parte.mid(enteras[lineas - 1].first).trimmed();
    cortadas << QFontMetrics(letra).elidedText(resto, Qt::ElideRight, ancho);
    return cortadas;
  }

  // The part in `lineas` lines at most: what lies between its start (up to its first ": ", whose the part
  // is) and its cause (from its last ": ") gives up its middle first, as little of it as lets the cause show
  // whole; a part with one ": " keeps at least a quarter of a line of its start.
  QStringList acortar(const QString& parte, int lineas) const {
    if (cabe(parte, lineas)) return envolver(parte);
    const QString separador = QStringLiteral(": ");
    const qsizetype corte = parte.lastIndexOf(separador);
    if (corte <= 0) return cortar(parte, lineas);
    const qsizetype finInicio = parte.indexOf(separador);
    const QString inicio = finInicio < corte ? parte.left(finInicio + separador.size()) : QString();
    const QString medio = parte.mid(inicio.size(), corte - inicio.size());
    const QString causa = parte.mid(corte);
    const QFontMetrics medidas(letra);
    const auto conMedio = [&](int anchoMedio) {
      const QString elipsis(QChar(0x2026));
      const QString corto = medidas.elidedText(medio, Qt::ElideMiddle, anchoMedio);
      // With nothing of the middle left, the cause follows the ellipsis as the middle did.
      if (corto.isEmpty() || corto == elipsis) return inicio + elipsis + causa.mid(separador.size());
      return inicio + corto + causa;
    };
    int menor = inicio.isEmpty() ? std::min(medidas.horizontalAdvance(medio), ancho / 4) : 0;
    const int minimo = menor;
    int mayor = medidas.horizontalAdvance(medio) - 1;
    std::optional<QString> mejor;
    while (menor <= mayor) {
      const int centro = menor + (mayor - menor) / 2;
      QString prueba = conMedio(centro);
      if (cabe(prueba, lineas)) {
        mejor = std::move(prueba);
        menor = centro + 1;
      } else {
        mayor = centro - 1;
      }
    }
    if (mejor) return envolver(*mejor);
    // A cause longer than its lines: as much of it as fits after the start.
    return cortar(conMedio(minimo), lineas);
  }
};

}  // namespace

RotuloLineas::RotuloLineas(int lineas, QWidget* padre) : QLabel(padre), lineas_(std::max(1, lineas)) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  limitarAltura();
}

void RotuloLineas::establecerTexto(const QString& texto) {
  setText(texto);
  actualizarAyuda();
}

QStringList RotuloLineas::lineasMostradas() const { return componer(nullptr); }

bool RotuloLineas::cortado() const {
  bool cortado = false;
  (void)componer(&cortado);
  return cortado;
}

QStringList RotuloLineas::componer(bool* cortado) const {
  const Medida medida{font(), std::max(1, contentsRect().width())};
  const QStringList partes = text().split(QLatin1Char('\n'));
  std::vector<QStringList> enteras;
  qsizetype total = 0;
  for (const QString& parte : partes) {
    enteras.push_back(medida.envolver(parte));
    total += enteras.back().size();
  }
  if (cortado) *cortado = total > lineas_;
  QStringList lineas;
  if (total <= lineas_) {
    for (const QStringList& entera : enteras) lineas << entera;
    return lineas;
  }
  const auto cuantas = static_cast<int>(partes.size());
  if (cuantas <= lineas_) {
    // Every part keeps a line; the lines to spare go to the first parts that need them.
    int sobran = lineas_ - cuantas;
    for (int i = 0; i < cuantas; ++i) {
      const int suyas = 1 + std::min(sobran, static_cast<int>(enteras[i].size()) - 1);
      sobran -= suyas - 1;
      lineas << medida.acortar(partes[i], suyas);
    }
    return lineas;
  }
  for (int i = 0; i < lineas_ - 1; ++i) lineas << medida.acortar(partes[i], 1);
  // The parts beyond share the last line, one after the other, each in a share of its width: a long one
  // gives up its middle rather than push those after it out of view. A part that needs less than its share
  // leaves the rest to the others.
  const QString separador = QStringLiteral(" · ");
  const QFontMetrics medidas(medida.letra);
  const QStringList juntas = partes.mid(lineas_ - 1);
  const auto n = static_cast<int>(juntas.size());
  std::vector<int> orden(static_cast<std::size_t>(n));
  std::vector<int> anchos;
  for (int i = 0; i < n; ++i) {
    orden[static_cast<std::size_t>(i)] = i;
    anchos.push_back(medidas.horizontalAdvance(juntas[i]));
  }
  std::ranges::sort(orden, [&](int a, int b) { return anchos[a] < anchos[b]; });
  int libre = std::max(0, medida.ancho - medidas.horizontalAdvance(separador) * (n - 1));
  std::vector<int> cuotas(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int i = orden[static_cast<std::size_t>(k)];
    const int cuota = std::min(anchos[i], libre / (n - k));
    cuotas[static_cast<std::size_t>(i)] = cuota;
    libre -= cuota;
  }
  QStringList resto;
  for (int i = 0; i < n; ++i) resto << acortarParte(juntas[i], medida.letra, cuotas[static_cast<std::size_t>(i)]);
  const QString ultima = resto.join(separador);
  // Measured as the shares were: the eliding's own rounding may cut a line that just fits.
  lineas << (medidas.horizontalAdvance(ultima) <= medida.ancho
                 ? ultima
                 : medidas.elidedText(ultima, Qt::ElideRight, medida.ancho));
  return lineas;
}

QString RotuloLineas::acortarParte(const QString& parte, const QFont& letra, int ancho) {
  // Measured as widths are shared out: the wrapping's own rounding may find a part that just fits too long.
  if (QFontMetrics(letra).horizontalAdvance(parte) <= ancho) return parte;
  return Medida{letra, std::max(1, ancho)}.acortar(parte, 1).value(0);
}

void RotuloLineas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(foregroundRole()));
  const QStringList lineas = lineasMostradas();
  const QFontMetrics medidas(font());
  const QRect area = contentsRect();
  // Centred on the label's height, as a QLabel places its text.
  int y = area.top() + (area.height() - medidas.lineSpacing() * static_cast<int>(lineas.size())) / 2;
  for (const QString& linea : lineas) {
    p.drawText(QRect(area.left(), y, area.width(), medidas.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, linea);
    y += medidas.lineSpacing();
  }
}

void RotuloLineas::resizeEvent(QResizeEvent* evento) {
  QLabel::resizeEvent(evento);
  actualizarAyuda();
}

void RotuloLineas::changeEvent(QEvent* evento) {
  QLabel::changeEvent(evento);
  if (evento->type() == QEvent::FontChange) {
    limitarAltura();
    actualizarAyuda();
  }
}

void RotuloLineas::limitarAltura() {
  // No taller than its lines, whatever the text asks for.
  const QMargins margenes = contentsMargins();
  setMaximumHeight(QFontMetrics(font()).lineSpacing() * lineas_ + margenes.top() + margenes.bottom());
}

void RotuloLineas::actualizarAyuda() { setToolTip(cortado() ? text() : QString()); }

}  // namespace travia
