#pragma once

#include <QWidget>

class QCheckBox;

namespace travia {

struct ContextoVentana;
class SelectorPerfil;

// The "Video" tab: each canvas's size from presets and its frame rate, and
// whether the vertical canvas is used. A size is one profile change (width
// and height together), so no wrong in-between size is ever saved or
// applied. The engine applies formats only while nothing is live.
// Thread: main thread.
class AjustesVideoVista : public QWidget {
  Q_OBJECT

 public:
  explicit AjustesVideoVista(ContextoVentana& contexto, QWidget* padre = nullptr);
  void actualizar();

  SelectorPerfil* tamanoHorizontal() const { return tamanoH_; }
  SelectorPerfil* fpsHorizontal() const { return fpsH_; }
  QCheckBox* verticalActivo() const { return verticalActivo_; }
  SelectorPerfil* tamanoVertical() const { return tamanoV_; }
  SelectorPerfil* fpsVertical() const { return fpsV_; }

 private:
  ContextoVentana& contexto_;
  SelectorPerfil* tamanoH_;
  SelectorPerfil* fpsH_;
  QCheckBox* verticalActivo_;
  SelectorPerfil* tamanoV_;
  SelectorPerfil* fpsV_;
};

// The "Audio" tab: the desktop audio, the microphone and the monitoring
// output of the profile, with the engine's device lists as they arrive. The
// engine applies every change at once, also while live.
// Thread: main thread.
class AjustesAudioVista : public QWidget {
  Q_OBJECT

 public:
  explicit AjustesAudioVista(ContextoVentana& contexto, QWidget* padre = nullptr);
  void actualizar();

  SelectorPerfil* escritorio() const { return escritorio_; }
  SelectorPerfil* microfono() const { return microfono_; }
  SelectorPerfil* monitoreo() const { return monitoreo_; }

 private:
  ContextoVentana& contexto_;
  SelectorPerfil* escritorio_;
  SelectorPerfil* microfono_;
  SelectorPerfil* monitoreo_;
};

// The "General" tab: the interface language, switched live, and the
// confirmation and vertical-pane flags.
// Thread: main thread.
class AjustesGeneralesVista : public QWidget {
  Q_OBJECT

 public:
  explicit AjustesGeneralesVista(ContextoVentana& contexto, QWidget* padre = nullptr);
  void actualizar();

  SelectorPerfil* idioma() const { return idioma_; }
  QCheckBox* confirmarAlIniciar() const { return confirmarAlIniciar_; }
  QCheckBox* confirmarAlDetener() const { return confirmarAlDetener_; }
  QCheckBox* mostrarVertical() const { return mostrarVertical_; }

 private:
  ContextoVentana& contexto_;
  SelectorPerfil* idioma_;
  QCheckBox* confirmarAlIniciar_;
  QCheckBox* confirmarAlDetener_;
  QCheckBox* mostrarVertical_;
};

}  // namespace travia
