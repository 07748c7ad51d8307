/*
 * Keeps one libpulse context connected on a threaded main loop. The constructor starts the loop
 * and makes the first attempt; after that the context's state callback publishes each outcome and,
 * on a reconnecting loop, arms a timer that drops the failed context and connects again. The loop
 * lock covers the context, the timer and the retry delay. A separate mutex covers the published
 * state, so threads waiting for a connection do not hold up the loop.
 */
#include "platform/sound/BucleSonido.h"

#include <algorithm>

#include "platform/clock/Hilo.h"
#include "platform/env/Entorno.h"

namespace travia::plataforma::detalle {
namespace {

constexpr std::chrono::milliseconds kEsperaMaxima{5000};

void prepararHilo(pa_mainloop_api*, void* etiqueta) {
  nombrarHiloActual(*static_cast<const std::string*>(etiqueta));
  activarSinDenormales();
  limpiarEstadoAvx();
  (void)intentarTiempoReal();
}

}  // namespace

std::optional<std::string> servidorSonido() { return Entorno::leer("PULSE_SERVER"); }

BucleSonido::BucleSonido(std::string etiqueta, std::optional<std::string> servidor, bool reconectar, AlEstado alEstado)
    : etiqueta_(std::move(etiqueta)),
      servidor_(std::move(servidor)),
      reconectar_(reconectar),
      alEstado_(std::move(alEstado)),
      bucle_(pa_threaded_mainloop_new()) {
  // Queued before the thread starts, so it runs on the loop's own thread. The label travels by
  // address, which holds because the destructor stops that thread before etiqueta_ goes.
  pa_mainloop_api_once(pa_threaded_mainloop_get_api(bucle_), prepararHilo,
                       const_cast<std::string*>(&etiqueta_));
  // Taken before the start, so the new thread cannot dispatch anything until conectar() has set
  // contexto_ and its callback.
  Guardia guardia(*this);
  pa_threaded_mainloop_start(bucle_);
  conectar();
}

BucleSonido::~BucleSonido() {
  {
    Guardia guardia(*this);
    if (reintento_) pa_threaded_mainloop_get_api(bucle_)->time_free(reintento_);
    reintento_ = nullptr;
    if (contexto_) {
      // Without this, the disconnect below would report TERMINATED to alCambiarContexto(), which
      // could arm a new retry during destruction.
      pa_context_set_state_callback(contexto_, nullptr, nullptr);
      pa_context_disconnect(contexto_);
      pa_context_unref(contexto_);
      contexto_ = nullptr;
    }
  }
  // Stopping joins the loop's thread, which needs the lock to finish, so the guard's scope has to
  // end first.
  pa_threaded_mainloop_stop(bucle_);
  pa_threaded_mainloop_free(bucle_);
}

void BucleSonido::conectar() {
  contexto_ = pa_context_new(pa_threaded_mainloop_get_api(bucle_), "Quelmara Travia");
  if (!contexto_) {
    fijarEstado(Estado::caido);
    programarReintento();
    return;
  }
  pa_context_set_state_callback(contexto_, &BucleSonido::alCambiarContexto, this);
  fijarEstado(Estado::conectando);
  if (pa_context_connect(contexto_, servidor_ ? servidor_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // The state callback has already reported the failure when there is one.
    if (estado() != Estado::caido) alCambiarContexto(contexto_, this);
  }
}

void BucleSonido::alCambiarContexto(pa_context* c, void* datos) {
  auto* yo = static_cast<BucleSonido*>(datos);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      yo->espera_ = std::chrono::milliseconds(250);
      yo->fijarEstado(Estado::listo);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      if (c != yo->contexto_) return;
      // Detached at the first failure, so the disconnect in alReintentar() cannot come back here
      // and count as another one.
      pa_context_set_state_callback(c, nullptr, nullptr);
      yo->fijarEstado(Estado::caido);
      if (yo->reconectar_) yo->programarReintento();
      break;
    default:
      break;
  }
  yo->senalar();
}

// The delay doubles after each use: 250, 500, 1000, 2000, 4000, then 5000 ms from there on, until
// READY sets it back to 250. A timer already pending is kept, so two failure reports lead to one
// retry.
void BucleSonido::programarReintento() {
  if (!reconectar_ || reintento_) return;
  timeval cuando{};
  pa_gettimeofday(&cuando);
  pa_timeval_add(&cuando, static_cast<pa_usec_t>(espera_.count()) * PA_USEC_PER_MSEC);
  espera_ = std::min(espera_ * 2, kEsperaMaxima);
  reintento_ = pa_threaded_mainloop_get_api(bucle_)->time_new(pa_threaded_mainloop_get_api(bucle_), &cuando,
                                                              &BucleSonido::alReintentar, this);
}

void BucleSonido::alReintentar(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* datos) {
  auto* yo = static_cast<BucleSonido*>(datos);
  api->time_free(e);
  yo->reintento_ = nullptr;
  if (yo->contexto_) {
    pa_context_disconnect(yo->contexto_);
    pa_context_unref(yo->contexto_);
    yo->contexto_ = nullptr;
  }
  yo->conectar();
}

// A repeated state is dropped without a notification. The mutex is released before alEstado_ runs,
// so that function can call estado() without deadlocking. primerIntento_ is never cleared, so
// later reconnections do not affect it.
void BucleSonido::fijarEstado(Estado e) {
  {
    std::lock_guard guardia(cerrojoEstado_);
    if (estado_ == e) return;
    estado_ = e;
    if (e != Estado::conectando) primerIntento_ = true;
  }
  cambioEstado_.notify_all();
  if (alEstado_) alEstado_(e, contexto_);
}

BucleSonido::Estado BucleSonido::estado() const {
  std::lock_guard guardia(cerrojoEstado_);
  return estado_;
}

bool BucleSonido::esperarListo(std::chrono::nanoseconds espera) {
  std::unique_lock guardia(cerrojoEstado_);
  cambioEstado_.wait_for(guardia, espera, [&] {
    return estado_ == Estado::listo || (!reconectar_ && estado_ == Estado::caido);
  });
  return estado_ == Estado::listo;
}

bool BucleSonido::esperarPrimerIntento(std::chrono::nanoseconds espera) {
  std::unique_lock guardia(cerrojoEstado_);
  return cambioEstado_.wait_for(guardia, espera, [&] { return primerIntento_; });
}

}  // namespace travia::plataforma::detalle
