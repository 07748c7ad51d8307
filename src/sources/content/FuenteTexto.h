#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock/MutexHerencia.h"
#include "platform/draw/DibujoTexto.h"
#include "platform/queues/ColaSerie.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {

// A text drawn as a picture ("texto"): the text of its settings or of a text
// file, which is read again when its date moves (looked at once a second,
// only while the picture is being asked for), optionally only the last lines
// of a growing chat log. The picture's size follows the text.
// Thread: constructed and given settings on the main thread (which read and
// draw there); imagenActual on render threads; file checks and the redraws
// they cause on "quelmara.captura.texto".
class FuenteTexto : public FuenteCapturaBase {
 public:
  using FuenteTiempo = std::function<double()>;

  // The first picture exists when it returns; the factory's way in.
  static std::shared_ptr<FuenteTexto> crear(std::string tipo, const DiccionarioAjustes& ajustes,
                                            FuenteTiempo reloj = {});
  FuenteTexto(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj = {});
  ~FuenteTexto() override;

  std::optional<plataforma::Imagen> imagenActual() override;
  std::string textoMostrado() const;
  // A file check is queued or running.
  bool revisando() const { return revisando_.load(std::memory_order_acquire) > 0; }

  static plataforma::EstiloTexto estilo(const DiccionarioAjustes& ajustes);

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  bool leerArchivo();
  void dibujar();

  FuenteTiempo reloj_;
  mutable plataforma::MutexHerencia cerrojoTexto_;  // also taken by the render threads
  std::string textoArchivo_;
  std::optional<std::filesystem::file_time_type> fechaArchivo_;
  bool sucio_ = true;
  // Read by the render threads every frame, which must not copy the
  // settings (their text can be megabytes) to learn it.
  std::atomic<bool> desdeArchivo_{false};
  std::atomic<double> ultimaRevision_{0};
  std::atomic<int> revisando_{0};
  plataforma::ColaSerie cola_{"quelmara.captura.texto"};
};

}  // namespace travia
