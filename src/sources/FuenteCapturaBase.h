#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/FuenteMedios.h"
#include "foundation/Idioma.h"
#include "platform/clock/MutexHerencia.h"
#include "platform/image/Imagen.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

// Called with the new warning (nothing when it was cleared).
using ManejadorAviso = std::function<void(const std::optional<std::string>&)>;

// What every live source shares: the latest published picture and native size
// under the source's own lock, the audio hand-off, a warning text with a change
// callback, the activation flag and the settings with a change hook. Its
// settings start as the catalogue defaults of its type overlaid by the given
// ones, and every number in them is held to the range its type's settings row
// offers (acotarAjustesEsquema), whichever way they arrive. A source never reports failure to its owner: every problem
// becomes its warning.
//
// Subclasses call the base iniciar()/detener() first, react to settings in
// ajustesCambiaron, and hand pictures and sound over with publicarImagen and
// emitirAudio from their own queues. Create them with std::make_shared: the
// mixer holds sources weakly, and deferred work should hold weak_from_this().
//
// Thread: imagenActual/tamanoNativo on render threads, publicarImagen,
// fijarTamano, emitirAudio and `aviso` from any thread, settings and
// iniciar/detener from the engine's (main) thread (iniciar/detener checked in
// debug builds, here once for every source); `activa` and the settings may be
// read from any thread.
class FuenteCapturaBase : public FuenteMedios, public std::enable_shared_from_this<FuenteCapturaBase> {
 public:
  // The only constructor. A type id the catalogue does not list starts from
  // no defaults. The change hook is not called here.
  FuenteCapturaBase(std::string tipo, const DiccionarioAjustes& ajustes);
  ~FuenteCapturaBase() override;

  FuenteCapturaBase(const FuenteCapturaBase&) = delete;
  FuenteCapturaBase& operator=(const FuenteCapturaBase&) = delete;

  const std::string& tipoFuente() const { return tipoFuente_; }
  // Guards the picture, the size, the audio callback and the warning (and the
  // warning callback); held only to copy them, never while a callback runs.
  // The canvases' real-time render threads take it for the picture, so it
  // lends their priority to a capture or main thread that holds it.
  plataforma::MutexHerencia& cerrojoFuente() const { return cerrojoFuente_; }

  // True between iniciar() and detener(); a go/stop signal for the source's
  // queues, so an atomic flag.
  bool activa() const { return activa_.load(std::memory_order_acquire); }
  void establecerActiva(bool valor) { activa_.store(valor, std::memory_order_release); }

  // Written in the language in force at each call, so that a warning on
  // screen at a language switch follows it.
  std::optional<std::string> aviso() const;
  // Stores the warning as a way to write it (none: cleared); when its text
  // differs from the stored one's, calls alCambiarAviso with the text on the
  // writer's thread, outside the lock. Every translated warning comes this way.
  void establecerAviso(Redaccion redactar);
  // A text kept as given, for words that are not ours to translate.
  void establecerAviso(std::optional<std::string> aviso);
  // The stored way to write the warning (empty when there is none), for a
  // source that shows another one's warning as its own.
  Redaccion redaccionAviso() const;
  ManejadorAviso alCambiarAviso() const;
  void establecerAlCambiarAviso(ManejadorAviso manejador);

  // A copy, taken under the settings' own lock.
  DiccionarioAjustes ajustes() const override;
  // Stores the dictionary, its numbers held as above; when it differs from the previous one, calls
  // ajustesCambiaron with the previous one on the setter's thread.
  void establecerAjustes(DiccionarioAjustes ajustes) override;
  // Edits a copy of the settings and stores it as establecerAjustes does.
  void modificarAjustes(const std::function<void(DiccionarioAjustes&)>& cambio);

  Tamano tamanoNativo() const override;
  std::optional<plataforma::Imagen> imagenActual() override;
  bool tieneVideo() const override { return true; }
  bool tieneAudio() const override { return false; }
  ManejadorAudioFuente alAudio() const override;
  void establecerAlAudio(ManejadorAudioFuente manejador) override;

  // Push-style producers hand over every new picture. A finite picture whose
  // extent does not start at the origin is moved there first; its size
  // becomes the native size. An infinite picture is stored unmoved and keeps
  // the size; nothing clears the picture and keeps the last size.
  void publicarImagen(std::optional<plataforma::Imagen> imagen);
  // Sets the native size without publishing a picture.
  void fijarTamano(Tamano tamano);
  // Hands a converted block to the audio callback on the caller's thread; a
  // block without samples is dropped.
  void emitirAudio(const BloqueAudio& bloque) const;
  // Sound this source threw away before emitirAudio, counted in mix samples.
  void contarMuestrasPerdidas(std::int64_t muestras);
  std::int64_t muestrasPerdidas() const override;

  void iniciar() override;
  void detener() override;

  // Called when tieneAudio() may have changed after iniciar() (a capture that
  // learns only once it runs whether its device has sound), on the thread
  // that learnt it; the owner connects or leaves the mixer then.
  void establecerAlCambiarAudio(std::function<void()> manejador);

 protected:
  void anunciarCambioAudio() const;

  // The settings changed from `anteriores` to what ajustes() now gives.
  virtual void ajustesCambiaron(const DiccionarioAjustes& anteriores);

 private:
  const std::string tipoFuente_;
  mutable plataforma::MutexHerencia cerrojoFuente_;
  std::optional<plataforma::Imagen> imagen_;
  Tamano tamano_;
  ManejadorAudioFuente alAudio_;
  Redaccion aviso_;
  // What aviso_ wrote when it was stored, only to tell a change.
  std::optional<std::string> avisoEscrito_;
  ManejadorAviso alCambiarAviso_;
  std::function<void()> alCambiarAudio_;

  std::atomic<bool> activa_{false};
  // The engine's thread, bound at the first iniciar or detener: a source's
  // queues take the start and the stop in the order that thread gave them.
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
  std::atomic<std::int64_t> muestrasPerdidas_{0};
  mutable std::mutex cerrojoAjustes_;
  DiccionarioAjustes ajustes_;
};

}  // namespace travia
