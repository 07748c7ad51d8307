#pragma once

// Internal to platform/sound: the only header here that names libpulse types.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace travia::plataforma::detalle {

// One libpulse threaded main loop with one context on it. The loop's thread is
// named after `etiqueta`, runs with denormals flushed and asks for real-time
// scheduling (ignored when refused). Never spawns a server.
// A reconnecting loop starts a new context after a failure, waiting 0.25 s
// and doubling up to 5 s; a plain one stays down.
// Thread: constructor and destructor from one owner thread, never the loop's
// own; contexto() and every libpulse call under the loop lock (Guardia);
// esperarListo from any thread but the loop's.
class BucleSonido {
 public:
  enum class Estado { conectando, listo, caido };
  using AlEstado = std::function<void(Estado, pa_context*)>;  // on the loop thread, lock held

  BucleSonido(std::string etiqueta, std::optional<std::string> servidor, bool reconectar, AlEstado alEstado = {});
  ~BucleSonido();
  BucleSonido(const BucleSonido&) = delete;
  BucleSonido& operator=(const BucleSonido&) = delete;

  // True once the context is READY within `espera`; false when it failed
  // first (a plain loop) or the time ran out.
  bool esperarListo(std::chrono::nanoseconds espera);
  // True once a first connection attempt has either succeeded or failed.
  bool esperarPrimerIntento(std::chrono::nanoseconds espera);
  Estado estado() const;

  pa_threaded_mainloop* bucle() const { return bucle_; }
  pa_context* contexto() const { return contexto_; }  // under the lock; null while reconnecting

  class Guardia {
   public:
    explicit Guardia(const BucleSonido& b) : b_(b) { pa_threaded_mainloop_lock(b_.bucle_); }
    ~Guardia() { pa_threaded_mainloop_unlock(b_.bucle_); }
    Guardia(const Guardia&) = delete;
    Guardia& operator=(const Guardia&) = delete;

   private:
    const BucleSonido& b_;
  };

  // Waits (lock held) until señalar() is called from the loop thread.
  void esperarSenal() const { pa_threaded_mainloop_wait(bucle_); }
  void senalar() const { pa_threaded_mainloop_signal(bucle_, 0); }

 private:
  static void alCambiarContexto(pa_context* c, void* yo);
  static void alReintentar(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* yo);
  void conectar();
  void fijarEstado(Estado e);
  void programarReintento();

  const std::string etiqueta_;
  const std::optional<std::string> servidor_;
  const bool reconectar_;
  const AlEstado alEstado_;
  pa_threaded_mainloop* bucle_ = nullptr;
  pa_context* contexto_ = nullptr;
  pa_time_event* reintento_ = nullptr;
  std::chrono::milliseconds espera_{250};

  // guards: estado_ and primerIntento_, waited on through cambioEstado_.
  mutable std::mutex cerrojoEstado_;
  std::condition_variable cambioEstado_;
  Estado estado_ = Estado::conectando;
  bool primerIntento_ = false;
};

// The server address to use: PULSE_SERVER from the environment snapshot, else
// none (libpulse's own defaults).
std::optional<std::string> servidorSonido();

}  // namespace travia::plataforma::detalle
