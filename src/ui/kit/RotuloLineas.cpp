#include "ui/kit/RotuloLineas.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace travia {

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
  const int ancho = std::max(1, contentsRect().width());
  QString texto = text();
  texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout disposicion(texto, font());
  QTextOption opcion;
  opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  disposicion.setTextOption(opcion);
  QStringList lineas;
  disposicion.beginLayout();
  for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
    linea.setLineWidth(ancho);
    if (lineas.size() == lineas_ - 1) {
      // The last line takes the rest of the text, on one line, cut where the width ends.
      QString resto = texto.mid(linea.textStart());
      resto.replace(QChar::LineSeparator, QLatin1Char(' '));
      const QFontMetrics medidas(font());
      const bool cabe = medidas.horizontalAdvance(resto) <= ancho;
      if (cortado) *cortado = !cabe;
      lineas << (cabe ? resto : medidas.elidedText(resto, Qt::ElideRight, ancho));
      break;
    }
    lineas << texto.mid(linea.textStart(), linea.textLength()).remove(QChar::LineSeparator).trimmed();
  }
  disposicion.endLayout();
  return lineas;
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
