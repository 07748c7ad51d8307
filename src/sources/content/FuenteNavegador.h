#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/queues/TemporizadorRepetido.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "sources/AccionesFuente.h"
#include "sources/FuenteCapturaBase.h"

namespace travia::plataforma {
class PaginaWeb;
}

namespace travia {

// A web page or a local HTML file ("navegador") shown with a transparent
// background at the size of its settings, with the style sheet of its
// settings added to every page, snapshotted at a fixed rate; the latest
// snapshot is the source's picture. It makes no sound. The page lives where
// the Qt application runs its event loop, which must be the main queue
// (the application with its window); elsewhere the source shows nothing and
// its warning says why.
// Thread: every member from the main thread (work hops to the main queue);
// imagenActual on render threads; fpsMedido and capturas from any thread
// other than a render thread.
class FuenteNavegador : public FuenteCapturaBase, public FuenteRecargable {
 public:
  static constexpr std::size_t kMarcasMaximas = 240;

  // The page is made on the main queue once the source is shared (the
  // factory's way in).
  static std::shared_ptr<FuenteNavegador> crear(std::string tipo, const DiccionarioAjustes& ajustes);
  FuenteNavegador(std::string tipo, const DiccionarioAjustes& ajustes);
  ~FuenteNavegador() override;

  void iniciar() override;
  void detener() override;
  void recargar(bool sinCache) override;
  // Evaluates the script in the page; the result comes as JSON text on the
  // main queue. Nothing happens while there is no page.
  void ejecutarJavaScript(std::string script, std::function<void(std::string)> alTerminar = {});

  // Snapshots published in the last 2 s, per second.
  double fpsMedido() const;
  std::uint64_t capturas() const { return capturas_.load(std::memory_order_relaxed); }

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  std::weak_ptr<FuenteNavegador> debil();
  void crearPagina();
  void destruir();
  void cargarPagina();
  void reiniciarTemporizador();
  void capturar();

  // Main queue only.
  std::unique_ptr<plataforma::PaginaWeb> pagina_;
  plataforma::TemporizadorRepetido temporizador_;
  std::deque<double> marcas_;  // media-clock times of the latest snapshots

  std::atomic<std::uint64_t> capturas_{0};
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia
