#pragma once

#include <QTimer>
#include <QWidget>

#include <vector>

#include "compositor/LienzoRender.h"

class QHBoxLayout;
class QLabel;

namespace travia {

struct ContextoVentana;
class EstadoDestinos;

// The bottom line of the main window: each streamed canvas's destinations
// (horizontal first) or "Sin transmitir", then the process's CPU load, the
// render statistics of the horizontal canvas and the version. CPU and
// statistics are sampled once a second; every number is written without the
// process locale.
// Thread: main thread.
class BarraEstado : public QWidget {
  Q_OBJECT

 public:
  BarraEstado(ContextoVentana& contexto, QWidget* padre = nullptr);

  // One sample: the CPU load and the horizontal canvas's statistics.
  void muestrear();
  // The destination groups follow the streamed canvases.
  void actualizarDestinos();

  const std::vector<EstadoDestinos*>& grupos() const { return grupos_; }
  QLabel* sinTransmitir() const { return sinTransmitir_; }
  QLabel* cpu() const { return cpu_; }
  QLabel* estadisticas() const { return estadisticas_; }
  QLabel* version() const { return version_; }

  static QString textoCPU(double porcentaje);
  static QString textoEstadisticas(const EstadisticasRenderLienzo& e);

 private:
  ContextoVentana& contexto_;
  QHBoxLayout* destinos_;
  std::vector<EstadoDestinos*> grupos_;
  QLabel* sinTransmitir_;
  QLabel* cpu_;
  QLabel* estadisticas_;
  QLabel* version_;
  QTimer temporizador_;
};

}  // namespace travia
