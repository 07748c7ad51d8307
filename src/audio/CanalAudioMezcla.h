#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AnilloMuestrasAudio.h"
#include "audio/CerrojoAudioComposicion.h"
#include "audio/ControlDerivaAudio.h"
#include "audio/CurvaFaderAudio.h"
#include "audio/MedidorNivelAudio.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

struct BloqueAudio;
class FuenteMedios;
class FiltroAudioComposicion;
class MezcladorAudio;

// A global channel's name is one of ours and reads in the language in force; any other as its owner wrote it.
std::string nombreCanalMostrado(const std::string& nombre, bool global);

// One strip of the mixer: the user's settings for one source, its meter, and
// the ring where its drift-corrected input waits on the mix timeline.
// Thread: settings from the main thread (the setters check it in debug
// builds); recibir from any thread; the rest of the per-quantum work on the
// mixer queue.
class CanalAudioMezcla {
 public:
  using ListaFiltros = std::vector<std::shared_ptr<FiltroAudioComposicion>>;

  // Timing error beyond which a block re-anchors the channel instead of being
  // absorbed by the resampler.
  static inline std::atomic<double> umbralSaltoSegundos{0.02};
  // How far past the mixer's read position a late block is put, so the next
  // block of a stream that has just fallen behind is not late again at once.
  static constexpr std::int64_t margenTardio = 480;
  // The fade a stream moved past the reader comes in with, and the crossfade
  // that gives such a delay back: 10 ms, within the margin, so the crossfade
  // always lies in sound not yet read.
  static constexpr std::int64_t muestrasFundido = 480;
  static_assert(muestrasFundido <= margenTardio);

  CanalAudioMezcla(std::string id, std::string nombre, std::weak_ptr<FuenteMedios> fuente, bool global);
  CanalAudioMezcla(const CanalAudioMezcla&) = delete;
  CanalAudioMezcla& operator=(const CanalAudioMezcla&) = delete;

  const std::string& id() const noexcept { return id_; }
  const std::weak_ptr<FuenteMedios>& fuente() const noexcept { return fuente_; }

  // The name is also a sidechain key, read by the mixer while the main thread
  // may rename, so it lives under the lock.
  std::string nombre() const;
  void establecerNombre(std::string nombre);
  // The name as the operator reads it (nombreCanalMostrado).
  std::string nombreMostrado() const { return nombreCanalMostrado(nombre(), global()); }

  // ≤ −100 dB (and NaN) store −infinity; above +26 dB stores +26. Taken as a
  // double so that a document's number is limited before it is narrowed.
  float volumenDB() const;
  void establecerVolumenDB(double db);
  float fader() const;
  void establecerFader(float posicion);

  CurvaFaderAudio curvaFader() const noexcept { return curvaFader_.load(std::memory_order_relaxed); }
  void establecerCurvaFader(CurvaFaderAudio c) { fijarAjuste(curvaFader_, c); }
  bool global() const noexcept { return global_.load(std::memory_order_relaxed); }
  void establecerGlobal(bool v) { fijarAjuste(global_, v); }
  bool silenciado() const noexcept { return silenciado_.load(std::memory_order_relaxed); }
  void establecerSilenciado(bool v) { fijarAjuste(silenciado_, v); }
  // 0 left … 1 right: a value beyond either end stores that end, NaN the centre,
  // so what is read back can always be saved.
  float balance() const noexcept { return balance_.load(std::memory_order_relaxed); }
  void establecerBalance(double v);
  // Any finite offset is kept as given, however large (recibir places or
  // drops the sound it moves); one that is no number leaves it as it was.
  double desfaseSincronizacionMs() const noexcept { return desfaseMs_.load(std::memory_order_relaxed); }
  void establecerDesfaseSincronizacionMs(double v);
  // How far ahead of the mixer's read the channel holds sound, in ms: sound
  // an offset moves further than this is dropped, never heard.
  double alcanceMs() const noexcept;
  ModoMonitoreoAudio monitoreo() const noexcept { return monitoreo_.load(std::memory_order_relaxed); }
  void establecerMonitoreo(ModoMonitoreoAudio m) { fijarAjuste(monitoreo_, m); }
  bool mono() const noexcept { return mono_.load(std::memory_order_relaxed); }
  void establecerMono(bool v) { fijarAjuste(mono_, v); }
  // Not an operator's setting but the mixer's own (which sources are heard),
  // set through its public operations, which any thread may call: unchecked.
  bool activo() const noexcept { return activo_.load(std::memory_order_relaxed); }
  void establecerActivo(bool v) noexcept { activo_.store(v, std::memory_order_relaxed); }

  // The list is swapped whole, so the mixer takes a reference under the lock
  // and runs the filters after releasing it.
  std::shared_ptr<const ListaFiltros> filtros() const;
  void establecerFiltros(ListaFiltros filtros);
  void agregarFiltro(std::shared_ptr<FiltroAudioComposicion> filtro);
  void quitarFiltro(const std::shared_ptr<FiltroAudioComposicion>& filtro);

  // The only entry of audio into the mixer. Thread: any thread.
  void recibir(const BloqueAudio& bloque);
  void recibir(const float* l, const float* r, std::int64_t muestras, double tiempo);

  MedidorNivelAudio& medidor() noexcept { return medidor_; }
  LecturaMedidorAudio lecturaMedidor() const { return medidor_.leer(); }

  // Left and right gains of the balance law: the side the knob turns toward
  // stays at unity and the centre is unity on both sides.
  std::array<float, 2> gananciasBalance() const noexcept;

  // Diagnostics, read under the lock.
  double errorSincroniaMs() const;
  double relacionDeriva() const;
  double estimacionDeriva() const;
  std::int64_t resincronizaciones() const;
  // Mix samples this channel's sound missed by arriving after the mixer had
  // read their place.
  std::int64_t muestrasTardias() const;
  // Samples of this channel's sound thrown away: by its source for coming too
  // late to be heard at their time, beyond the ring's reach (also when written
  // before the mixer's first read), or skipped when a delay taken on for late
  // blocks is given up again. Both loss counts stop growing at 2^60 samples,
  // so they can be added up.
  std::int64_t muestrasDescartadas() const;
  // How much later than their stamps the blocks are heard, after late ones
  // pushed the channel behind the mixer's read position.
  double retrasoTardioMs() const;
  // Post-filter samples that were NaN or infinite and were replaced by silence.
  std::int64_t muestrasNoFinitas() const noexcept { return muestrasNoFinitas_.load(std::memory_order_relaxed); }

  // Mixer side: the quantum at a … a+n−1 (the ring cleared behind it) and the
  // name, copied into a buffer the mixer reuses. Thread: the mixer queue.
  void leerCuanto(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre);

 private:
  template <typename T>
  T bajoCerrojo(const T& campo) const {
    std::lock_guard guardia(cerrojo_);
    return campo;
  }
  template <typename T>
  void fijarBajoCerrojo(T& campo, T valor) {
    std::lock_guard guardia(cerrojo_);
    campo = std::move(valor);
  }
  // The operator's settings that the mixer reads lock-free.
  template <typename T>
  void fijarAjuste(std::atomic<T>& campo, T valor) {
    TRAVIA_COMPROBAR_SECUENCIA(principal_);
    campo.store(valor, std::memory_order_relaxed);
  }

  friend class MezcladorAudio;

  static constexpr std::int64_t noLeido = std::numeric_limits<std::int64_t>::min();

  void escribirAnillo(std::int64_t n);
  void anotarSinLeer(std::int64_t inicio, std::int64_t fin);
  void seguirAlLector(std::int64_t m);
  bool sigueDetras(std::int64_t deficit);
  void recolocar(std::int64_t holgura);
  void devolverRetraso(std::int64_t muestras);
  void fundirEntrada(std::int64_t n);

  // What the mixer needs of a channel each quantum, taken under one lock.
  struct LecturaMezcla {
    std::shared_ptr<const ListaFiltros> filtros;
    float ganancia = 1.0F;
  };
  void leerCuantoMezcla(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre,
                        LecturaMezcla& lectura);
  void leerCuantoSinCerrojo(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre);

  const std::string id_;
  const std::weak_ptr<FuenteMedios> fuente_;
  std::string nombre_;  // under cerrojo_
  float volumenDB_ = 0.0F;  // under cerrojo_
  float gananciaLineal_ = 1.0F;  // under cerrojo_; volumenDB_ as a factor, so no pow per quantum
  std::atomic<CurvaFaderAudio> curvaFader_{CurvaFaderAudio::cubica};
  std::atomic<bool> global_;
  std::atomic<bool> silenciado_{false};
  std::atomic<float> balance_{0.5F};
  std::atomic<double> desfaseMs_{0.0};
  std::atomic<ModoMonitoreoAudio> monitoreo_{ModoMonitoreoAudio::apagado};
  std::atomic<bool> mono_{false};
  std::atomic<bool> activo_{true};
  std::shared_ptr<const ListaFiltros> filtros_;  // under cerrojo_
  MedidorNivelAudio medidor_;
  // guards: nombre_, volumenDB_, gananciaLineal_, filtros_ and the receive state below; held only to copy
  // in and out.
  mutable CerrojoAudioComposicion cerrojo_;
  // The settings' sequence (the main thread), bound at the first setter: the
  // interface and the saved documents read the settings back there.
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);

  // Receive state, all under cerrojo_.
  AnilloMuestrasAudio anillo_;
  std::int64_t posLectura_ = noLeido;
  std::int64_t posEscritura_ = 0;
  // The indices written before the mixer first read, one span no longer than
  // the ring (empty while sinLeerHasta_ ≤ sinLeerDesde_): what of it lies
  // outside the first read's reach would otherwise sound at the wrong time.
  std::int64_t sinLeerDesde_ = 0;
  std::int64_t sinLeerHasta_ = 0;
  bool inicializado_ = false;
  std::array<float, 3> historiaL_{};
  std::array<float, 3> historiaR_{};
  double fase_ = 0.0;
  ControlDerivaAudio deriva_;
  std::vector<float> trabajoL_;
  std::vector<float> trabajoR_;
  std::vector<float> entradaL_;
  std::vector<float> entradaR_;
  std::int64_t resincronizaciones_ = 0;
  std::int64_t muestrasTardias_ = 0;
  std::int64_t muestrasDescartadas_ = 0;
  // Added to every block's stamp since late blocks moved the channel behind
  // the reader; given up once a second of blocks shows it is no longer needed.
  std::int64_t retrasoTardio_ = 0;
  // The reader's position when a block came late after the reader had moved,
  // and how far behind it that block's stream was; noLeido once a block came
  // on time.
  std::int64_t lectorAlLlegarTarde_ = noLeido;
  std::int64_t deficitAlLlegarTarde_ = 0;
  // How far the fade-in after a move past the reader has gone; at
  // muestrasFundido when there is none.
  std::int64_t fundidoEntrada_ = muestrasFundido;
  // Over the blocks since the window began: input samples, and the smallest
  // lead over the reader beyond the margin.
  std::int64_t muestrasVentana_ = 0;
  std::int64_t holguraMinima_ = std::numeric_limits<std::int64_t>::max();

  // Mixer queue only.
  std::array<float, 2> gananciaPrevia_{0.0F, 0.0F};
  std::atomic<std::int64_t> muestrasNoFinitas_{0};
};

}  // namespace travia
