#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

#include "audio/MedidorNivelAudio.h"

namespace travia {

class CanalAudioMezcla;

// The stereo level meter of one mixer strip: per side, the three zones
// faintly across the width, a half-transparent bar to the displayed peak, an
// opaque bar to the RMS level and a white tick at the held peak. It repaints
// itself 30 times a second while on screen, taking one copy of the channel's
// reading per paint and holding no lock while it draws. All meters on screen
// share one clock, so their repaints fall in the same loop turn and the
// window paints once for all of them. It never keeps the
// channel alive: a channel that is gone leaves the dark background only.
// Thread: main thread.
class MedidorCanal : public QWidget {
  Q_OBJECT

 public:
  struct Tramo {
    QRectF rect;
    QColor color;  // with the span's alpha
    bool operator==(const Tramo&) const = default;
  };

  explicit MedidorCanal(std::weak_ptr<CanalAudioMezcla> canal, QWidget* padre = nullptr);
  ~MedidorCanal() override;

  bool refrescando() const;

  // dB to x over a width: −60 dB and below at the left edge, 0 dB and above
  // at the right, linear in between.
  static double xDe(double db, double ancho);
  // What one reading draws over the background in a w × h meter, in order.
  static std::vector<Tramo> tramos(const LecturaMedidorAudio& lectura, double ancho, double alto);

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void showEvent(QShowEvent* evento) override;
  void hideEvent(QHideEvent* evento) override;

 private:
  const std::weak_ptr<CanalAudioMezcla> canal_;
};

}  // namespace travia
