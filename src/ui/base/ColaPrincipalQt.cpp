#include "ui/base/ColaPrincipalQt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace travia {

namespace {

const QEvent::Type kTipoTarea = static_cast<QEvent::Type>(QEvent::registerEventType());

// Moves the task onto the GUI thread; a delay starts its timer there, since a
// Qt timer belongs to the thread that starts it.
class EventoTarea final : public QEvent {
 public:
  EventoTarea(plataforma::Tarea trabajo, std::uint64_t espera)
      : QEvent(kTipoTarea), tarea(std::move(trabajo)), esperaNs(espera) {}
  plataforma::Tarea tarea;
  std::uint64_t esperaNs;
};

void ejecutar(plataforma::Tarea& tarea) {
  // An exception must not unwind through Qt's event loop.
  try {
    tarea();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cola principal: excepción en una tarea: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "cola principal: excepción desconocida en una tarea\n");
  }
}

class Receptor final : public QObject {
 public:
  bool event(QEvent* evento) override {
    if (evento->type() != kTipoTarea) return QObject::event(evento);
    auto* e = static_cast<EventoTarea*>(evento);
    if (e->esperaNs == 0) {
      ejecutar(e->tarea);
      return true;
    }
    // QTimer keeps a copy of its functor, so the move-only task goes behind a shared pointer.
    auto tarea = std::make_shared<plataforma::Tarea>(std::move(e->tarea));
    const auto ms = static_cast<int>(std::min<std::uint64_t>((e->esperaNs + 999'999) / 1'000'000, 0x7fffffff));
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [tarea] { ejecutar(*tarea); });
    return true;
  }
};

}  // namespace

ColaPrincipalQt::ColaPrincipalQt() : receptor_(std::make_unique<Receptor>()) {}

ColaPrincipalQt::~ColaPrincipalQt() { detener(); }

bool ColaPrincipalQt::publicar(plataforma::Tarea tarea, std::uint64_t esperaNs) {
  std::lock_guard guardia(cerrojo_);
  if (detenida_) return false;
  QCoreApplication::postEvent(receptor_.get(), new EventoTarea(std::move(tarea), esperaNs));
  return true;
}

bool ColaPrincipalQt::async(plataforma::Tarea tarea) { return publicar(std::move(tarea), 0); }

bool ColaPrincipalQt::despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) {
  return publicar(std::move(tarea), esperaNs);
}

bool ColaPrincipalQt::estaEnCola() const { return QThread::currentThread() == receptor_->thread(); }

void ColaPrincipalQt::detener() {
  std::lock_guard guardia(cerrojo_);
  detenida_ = true;
}

}  // namespace travia
