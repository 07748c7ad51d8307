#pragma once

#include <memory>
#include <mutex>

#include "platform/queues/ColaPrincipal.h"

class QObject;

namespace travia {

// The main queue on Qt's event loop, so the engine and the windows share one
// thread and one order of work. Built on the GUI thread once the application
// object exists. Tasks posted before detener() still run if the loop turns
// again; later ones are refused.
// Thread: async/despuesDe/estaEnCola/detener from any thread; built and
// destroyed on the GUI thread.
class ColaPrincipalQt final : public plataforma::BackendColaPrincipal {
 public:
  ColaPrincipalQt();
  ~ColaPrincipalQt() override;
  ColaPrincipalQt(const ColaPrincipalQt&) = delete;
  ColaPrincipalQt& operator=(const ColaPrincipalQt&) = delete;

  bool async(plataforma::Tarea tarea) override;
  bool despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) override;
  bool estaEnCola() const override;
  void detener();

 private:
  // Lives on the GUI thread; posted events for it are dropped with it.
  bool publicar(plataforma::Tarea tarea, std::uint64_t esperaNs);

  std::unique_ptr<QObject> receptor_;
  // Held while posting, so a thread that posts cannot race the receiver's destruction.
  std::mutex cerrojo_;
  bool detenida_ = false;
};

}  // namespace travia
