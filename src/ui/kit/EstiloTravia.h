#pragma once

#include <QProxyStyle>

namespace travia {

// Fusion, with the few parts its dark look leaves too faint drawn our own
// way: a check box's box has a light edge that reads on every row, dark or
// lit with the accent, checked or not.
// Thread: main thread.
class EstiloTravia : public QProxyStyle {
  Q_OBJECT

 public:
  EstiloTravia();

  void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace travia
