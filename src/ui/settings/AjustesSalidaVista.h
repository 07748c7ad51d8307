#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace travia {

struct ContextoVentana;
class Paso;
class SelectorPerfil;

// The "Salida" tab: the encoder settings of the streams and the recording
// settings, each control bound to one field of the profile, which the
// engine saves at once (a new video bitrate also reaches running encoders).
// Thread: main thread.
class AjustesSalidaVista : public QWidget {
  Q_OBJECT

 public:
  explicit AjustesSalidaVista(ContextoVentana& contexto, QWidget* padre = nullptr);
  void actualizar();

  // The keyframe interval as its label shows it: whole seconds, truncated.
  static QString textoIntervalo(double segundos);

  SelectorPerfil* controlTasa() const { return controlTasa_; }
  Paso* bitrateVideo() const { return bitrateVideo_; }
  SelectorPerfil* bitrateAudio() const { return bitrateAudio_; }
  Paso* intervaloClave() const { return intervaloClave_; }
  SelectorPerfil* perfil() const { return perfil_; }
  QLabel* carpeta() const { return carpeta_; }
  // Under the folder, shown only when a relative path is stored: it is not used, and where recordings go.
  QLabel* carpetaNoUsada() const { return carpetaNoUsada_; }
  QPushButton* elegirCarpeta() const { return elegir_; }
  QPushButton* abrirCarpeta() const { return abrir_; }
  SelectorPerfil* formato() const { return formato_; }
  SelectorPerfil* calidad() const { return calidad_; }
  SelectorPerfil* lienzo() const { return lienzo_; }
  QCheckBox* ambosLienzos() const { return ambos_; }
  QCheckBox* grabarAlTransmitir() const { return alTransmitir_; }

 private:
  ContextoVentana& contexto_;
  SelectorPerfil* controlTasa_;
  Paso* bitrateVideo_;
  SelectorPerfil* bitrateAudio_;
  Paso* intervaloClave_;
  SelectorPerfil* perfil_;
  QLabel* carpeta_;
  QLabel* carpetaNoUsada_;
  QPushButton* elegir_;
  QPushButton* abrir_;
  SelectorPerfil* formato_;
  SelectorPerfil* calidad_;
  SelectorPerfil* lienzo_;
  QCheckBox* ambos_;
  QCheckBox* alTransmitir_;
};

}  // namespace travia
