#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Orientacion.h"
#include "ui/main/canvas/GeometriaArrastre.h"

class QSocketNotifier;

namespace travia {

class BuzonCuadros;
class LienzoRender;
class MotorTravia;
namespace plataforma {
class AvisoHilos;
class BufferPixeles;
}

// One canvas shown live (its program, or its preview in studio mode), on
// which the items of the canvas's edited scene are selected with a click,
// moved with snapping, resized from the four corner handles, nudged with the
// arrow keys (10 px with Shift), removed with the delete keys and offered
// the engine's item menu on a right click. A read-only view ignores the
// mouse but still acts on keys. Without an engine it is black, ignores the
// mouse and swallows keys.
//
// Only the newest frame is painted: frames arriving faster than the main
// thread paints replace each other (unlike a queue per frame, which a slow
// main thread lets grow without bound). Destruction cancels the
// subscription and closes the hand-over before returning, so no frame
// callback reaches a destroyed view. The render thread wakes the view through
// a descriptor the main thread's loop watches, never through Qt's event
// queue, whose lock the main thread holds while it posts or drains events.
// Thread: main thread; the frame callback runs on the canvas's real-time
// render thread and only touches the hand-over and the wake-up.
class PantallaLienzo : public QWidget {
  Q_OBJECT

 public:
  PantallaLienzo(std::weak_ptr<MotorTravia> motor, Orientacion orientacion, bool vistaPrevia, bool editable,
                 QWidget* padre = nullptr);
  ~PantallaLienzo() override;

  void conectar();
  void desconectar();
  void dibujarSeleccion();

  Orientacion orientacion() const { return orientacion_; }
  bool vistaPrevia() const { return vistaPrevia_; }
  bool editable() const { return editable_; }
  bool conectada() const { return suscripcion_.has_value(); }
  // Frames this view keeps from the canvas's pool: the one shown and the one waiting.
  int cuadrosRetenidos() const;
  // Where the canvas sits in the view.
  EncajeLienzo encaje() const;

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void showEvent(QShowEvent* evento) override;
  void hideEvent(QHideEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;
  void mouseReleaseEvent(QMouseEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  class Registro;

  void recogerCuadro();
  // The selected item's size as the outline would use it now; none without a selection.
  std::optional<Tamano> tamanoSeleccionado() const;
  void pulsar(const std::shared_ptr<MotorTravia>& motor, Punto p);
  void menuContextual(const std::shared_ptr<MotorTravia>& motor, Punto p, QPoint global);

  std::weak_ptr<MotorTravia> motor_;
  const Orientacion orientacion_;
  const bool vistaPrevia_;
  const bool editable_;
  std::shared_ptr<Registro> registro_;
  std::shared_ptr<BuzonCuadros> buzon_;
  // Shared with the frame callback, which may outlive the view by a frame.
  std::shared_ptr<plataforma::AvisoHilos> aviso_;
  // Destroyed before the wake-up it watches.
  std::unique_ptr<QSocketNotifier> notificador_;
  std::optional<std::string> suscripcion_;
  std::shared_ptr<LienzoRender> lienzoSuscrito_;
  std::shared_ptr<plataforma::BufferPixeles> cuadro_;
  std::optional<std::array<QPointF, 4>> esquinas_;
  // The size the outline was drawn for.
  std::optional<Tamano> tamanoContorno_;
  std::optional<InicioArrastre> arrastre_;
};

}  // namespace travia
