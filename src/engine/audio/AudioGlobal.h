#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/AspectosMotor.h"
#include "engine/DependenciasMotor.h"
#include "engine/DispositivoSimple.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class Compositor;
class DocumentosMotor;
class MezcladorAudio;

// The global desktop and microphone channels the profile asks for, the
// monitoring device, the audio device lists and the set of sources the mixer
// hears.
// Thread: main queue (checked in debug builds); the device lists are read on
// a thread of their own and published on the main queue.
class AudioGlobal {
 public:
  struct Contexto {
    const DocumentosMotor& documentos;
    const Compositor& compositor;
    MezcladorAudio& mezclador;
    FabricaFuentes fabrica;
    ListaDispositivos entradas;
    ListaDispositivos salidas;
    // Announces a change; incrementarVersion also grows the change version.
    std::function<void(Aspectos)> notificar;
    std::function<void(Aspectos)> incrementarVersion;
    // The owner's life: work scheduled for later runs only while it lasts.
    std::weak_ptr<void> vida;
  };

  explicit AudioGlobal(Contexto contexto);

  // Builds the global sources the profile names anew, then recomputes what
  // the mixer hears.
  void aplicarAudioGlobal();
  void aplicarMonitoreo();
  // Starts loading both device lists in the background.
  void cargarDispositivos();
  // Recomputes which sources the mixer hears.
  void actualizarAudioActivo();
  const std::vector<DispositivoSimple>& entradasAudio() const;
  const std::vector<DispositivoSimple>& salidasAudio() const;
  // Stops every global source.
  void detener();

 private:
  void ponerGlobal(const std::string& clave, std::optional<std::string> tipo, const DiccionarioAjustes& ajustes,
                   const std::string& nombre);

  Contexto c_;
  std::map<std::string, std::shared_ptr<FuenteMedios>> globales_;
  std::vector<DispositivoSimple> entradasAudio_;
  std::vector<DispositivoSimple> salidasAudio_;
  // The sources the mixer was last told to hear, to tell a change.
  std::vector<std::weak_ptr<FuenteMedios>> oidas_;
  bool revisionAudioPendiente_ = false;
  std::jthread cargaDispositivos_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
