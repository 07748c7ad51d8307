#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "compositor/ElementoEscena.h"
#include "compositor/ContextoRenderComposicion.h"
#include "compositor/MotorGraficoComposicion.h"
#include "foundation/FuenteMedios.h"
#include "platform/image/Imagen.h"

namespace travia {

// An ordered stack of items composed into one picture of the scene's size;
// index 0 is drawn first. Also a source, so a scene can be shown inside
// another (at most eight levels deep, and at most 256 scenes in one picture;
// deeper or beyond, or a scene containing itself, draws transparent there,
// and the scene so cut says so through tomarCortada).
// Items are compared by identity.
// Thread: edits on the main thread take cerrojoComposicion; composition runs
// on render threads under it. indice, elemento and fuentesConAudio read
// without taking it: main-thread callers may use them directly, any other
// thread must hold it. tomarCortada from any thread.
class EscenaRender : public FuenteMedios {
 public:
  explicit EscenaRender(std::string nombre, Tamano tamano = {1920, 1080}, bool esGrupo = false);

  const std::string id;
  std::string nombre;
  Tamano tamano;
  bool esGrupo = false;
  // None is transparent.
  std::optional<plataforma::ColorRGBA> colorFondo;
  std::vector<std::shared_ptr<ElementoEscena>> elementos;

  std::shared_ptr<ElementoEscena> agregar(std::shared_ptr<FuenteMedios> fuente, std::string nombre = "Fuente");
  // On top when no index; the index is limited to 0…count.
  void agregar(std::shared_ptr<ElementoEscena> elemento, std::optional<long> indice = std::nullopt);
  void quitar(const std::shared_ptr<ElementoEscena>& elemento);
  void mover(const std::shared_ptr<ElementoEscena>& elemento, long indice);
  void subir(const std::shared_ptr<ElementoEscena>& elemento);
  void bajar(const std::shared_ptr<ElementoEscena>& elemento);
  void alFrente(const std::shared_ptr<ElementoEscena>& elemento);
  void alFondo(const std::shared_ptr<ElementoEscena>& elemento);
  std::optional<std::size_t> indice(const std::shared_ptr<ElementoEscena>& elemento) const;

  // The topmost visible item whose box holds the point (top-left-origin
  // scene pixels); locked items only when asked for.
  std::shared_ptr<ElementoEscena> elemento(Punto punto, bool incluirBloqueados) const;
  // Every source with audio under this scene, nested scenes expanded in
  // place, each once, in first-encounter order.
  std::vector<std::shared_ptr<FuenteMedios>> fuentesConAudio(bool soloVisibles = true) const;
  plataforma::Imagen componer(ContextoRenderComposicion& contexto);
  // Whether a picture drew this scene transparent for being nested too deep or
  // one scene too many since the last call; clears it.
  bool tomarCortada();

  // Source contract.
  Tamano tamanoNativo() const override { return tamano; }
  std::optional<plataforma::Imagen> imagenActual() override;
  bool tieneVideo() const override { return true; }
  // The mixer never connects a scene: its sources' sound is found through
  // fuentesConAudio.
  bool tieneAudio() const override { return false; }
  ManejadorAudioFuente alAudio() const override;
  void establecerAlAudio(ManejadorAudioFuente manejador) override;
  DiccionarioAjustes ajustes() const override { return ajustes_; }
  void establecerAjustes(DiccionarioAjustes ajustes) override { ajustes_ = std::move(ajustes); }
  void iniciar() override;
  void detener() override;

 private:
  struct Recorrido {
    std::map<const EscenaRender*, int> escenas;  // the shallowest depth each was walked at
    std::vector<const FuenteMedios*> fuentes;
    std::vector<std::shared_ptr<FuenteMedios>> salida;
  };
  void fuentesConAudio(bool soloVisibles, int profundidad, Recorrido& r) const;

  // guards: alAudio_; held only to copy or replace it.
  mutable std::mutex cerrojoAudio_;
  std::atomic<bool> cortada_{false};
  ManejadorAudioFuente alAudio_;
  DiccionarioAjustes ajustes_;
};

}  // namespace travia
