#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "foundation/Senal.h"
#include "foundation/Uuid.h"
#include "ui/kit/RotuloCausa.h"

class QLabel;

namespace travia {

class Multitransmision;
struct EstadisticasClienteRTMP;

// The state of each destination of one streamed canvas: a dot (green on air,
// red failed, orange otherwise, a destination on air whose server has stopped
// acknowledging included), the name, the bitrate or the state's text, and the
// frames lost when there are any; the state's text is the tooltip. A row
// short of room shortens the states' texts, keeping each one's cause in view.
// Entries are kept by destination id and updated in place whenever the
// multistream publishes new figures.
// Thread: main thread.
class EstadoDestinos : public QWidget {
  Q_OBJECT

 public:
  // Frames the canvas's encoder dropped before any destination saw them, of
  // those a destination counts as lost: the ones dropped while it was on air.
  using PerdidosAntes = std::function<std::int64_t(const Uuid& destino)>;

  EstadoDestinos(std::shared_ptr<Multitransmision> multitransmision, QWidget* padre = nullptr,
                 PerdidosAntes perdidosAntes = {});
  const std::shared_ptr<Multitransmision>& multitransmision() const { return mt_; }

  void actualizar();

  struct Entrada {
    QWidget* fila;
    QWidget* punto;
    QLabel* nombre;
    RotuloCausa* valor;
    QLabel* perdidos;
    QColor color;  // the dot's
  };
  const std::map<Uuid, Entrada>& entradas() const { return entradas_; }
  // The dot's colour for a state.
  static QColor colorDe(const EstadisticasClienteRTMP& estadisticas);
  // What follows the name: the bitrate while on air, else the state's text.
  static QString valorDe(const EstadisticasClienteRTMP& estadisticas);

 private:
  std::shared_ptr<Multitransmision> mt_;
  PerdidosAntes perdidosAntes_;
  std::map<Uuid, Entrada> entradas_;
  Conexion cambios_;
};

}  // namespace travia
