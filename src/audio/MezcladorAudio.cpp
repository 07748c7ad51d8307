#include "audio/MezcladorAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/DecibelesAudio.h"
#include "audio/HiloAudio.h"
#include "audio/filters/FiltroAudioComposicion.h"
#include "foundation/BloqueAudio.h"
#include "foundation/FuenteMedios.h"
#include "foundation/Reloj.h"
#include "foundation/ValorAjuste.h"
#include "foundation/Uuid.h"
#include "platform/clock/Hilo.h"

namespace travia {
namespace {

constexpr auto cuanto = static_cast<std::size_t>(MezcladorAudio::tamanoCuanto);

// Non-finite samples become silence: one NaN must not poison the encoder or
// the listener's ears. Returns how many were replaced.
std::int64_t sanear(float* x) noexcept {
  std::int64_t malas = 0;
  for (std::size_t i = 0; i < cuanto; ++i) {
    const bool finita = std::fabs(x[i]) <= std::numeric_limits<float>::max();
    malas += finita ? 0 : 1;
    x[i] = finita ? x[i] : 0.0F;
  }
  return malas;
}

// (k + 1) / 480 for every sample of a quantum, so a ramp ends exactly on its
// target without a division per sample.
const std::array<float, cuanto>& fraccionesRampa() {
  static const std::array<float, cuanto> tabla = [] {
    std::array<float, cuanto> t{};
    for (std::size_t k = 0; k < cuanto; ++k) t[k] = static_cast<float>(k + 1) / static_cast<float>(cuanto);
    return t;
  }();
  return tabla;
}

// One pass over one side of a channel: sanitise, apply the gain (ramped from
// `desde` to `hasta`, flat when they are equal) and measure the result for
// the meter. Lanes of eight keep it vectorisable. Returns the bad samples.
std::int64_t tratarLado(float* x, float desde, float hasta, MedidorNivelAudio::Reduccion& reduccion) noexcept {
  constexpr std::size_t carriles = 8;
  const auto& fraccion = fraccionesRampa();
  const float delta = hasta - desde;
  std::array<float, carriles> pico{};
  std::array<float, carriles> suma{};
  std::array<std::int32_t, carriles> malas{};
  for (std::size_t i = 0; i < cuanto; i += carriles) {
    for (std::size_t k = 0; k < carriles; ++k) {
      float v = x[i + k];
      const bool finita = std::fabs(v) <= std::numeric_limits<float>::max();
      malas[k] += finita ? 0 : 1;
      v = finita ? v : 0.0F;
      v *= desde + delta * fraccion[i + k];
      x[i + k] = v;
      const float a = std::fabs(v);
      pico[k] = a > pico[k] ? a : pico[k];
      suma[k] += v * v;
    }
  }
  float p = 0.0F;
  double total = 0.0;
  std::int64_t cuenta = 0;
  for (std::size_t k = 0; k < carriles; ++k) {
    p = pico[k] > p ? pico[k] : p;
    total += static_cast<double>(suma[k]);
    cuenta += malas[k];
  }
  reduccion = {p, total / static_cast<double>(cuanto)};
  return cuenta;
}

void recortar(float* x) noexcept {
  for (std::size_t i = 0; i < cuanto; ++i) {
    const float v = x[i];
    x[i] = std::fabs(v) <= std::numeric_limits<float>::max() ? std::clamp(v, -1.0F, 1.0F) : 0.0F;
  }
}

void sumar(float* destino, const float* x) noexcept {
  for (std::size_t i = 0; i < cuanto; ++i) destino[i] += x[i];
}

void escalar(float* x, float g) noexcept {
  for (std::size_t i = 0; i < cuanto; ++i) x[i] *= g;
}

float gananciaDe(float db) noexcept { return std::isnan(db) ? 0.0F : dbALinealComposicion(db); }

}  // namespace

std::shared_ptr<MezcladorAudio> MezcladorAudio::crear(std::shared_ptr<SalidaMonitoreoAudio> monitor,
                                                      FuenteTiempo reloj) {
  return std::shared_ptr<MezcladorAudio>(new MezcladorAudio(std::move(monitor), std::move(reloj)));
}

MezcladorAudio::MezcladorAudio(std::shared_ptr<SalidaMonitoreoAudio> monitor, FuenteTiempo reloj)
    : reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })),
      monitor_(monitor ? std::move(monitor) : std::make_shared<SalidaMonitoreoNula>()),
      trabajoL_(cuanto),
      trabajoR_(cuanto),
      mezclaL_(cuanto),
      mezclaR_(cuanto),
      monL_(cuanto),
      monR_(cuanto) {
  // A stall may leave up to one block plus one quantum pending.
  salidaL_.reserve(static_cast<std::size_t>(tamanoBloque + tamanoCuanto));
  salidaR_.reserve(static_cast<std::size_t>(tamanoBloque + tamanoCuanto));
  cola_.async([] {
    activarSinDenormales();
    plataforma::intentarTiempoReal();
  });
}

MezcladorAudio::~MezcladorAudio() {
  temporizador_.cancelar();
  cola_.detener();
  std::lock_guard guardia(cerrojoMonitor_);
  monitor_->detener();
}

void MezcladorAudio::iniciar() {
  std::lock_guard guardia(cerrojo_);
  if (temporizador_.activo()) return;
  temporizador_ = cola_.repetirCada(0.005, [debil = weak_from_this()] {
    if (auto yo = debil.lock()) yo->tick();
  });
}

void MezcladorAudio::detener() {
  {
    std::lock_guard guardia(cerrojo_);
    temporizador_.cancelar();
  }
  // Waits out a tick in progress.
  cola_.sync([] {});
  {
    std::lock_guard guardia(cerrojoMonitor_);
    monitor_->detener();
  }
  std::lock_guard guardia(cerrojo_);
  monitorIntentado_ = false;
  arranqueMonitorPendiente_ = false;
}

void MezcladorAudio::tick() {
  const double t = reloj_() - latencia;
  {
    std::lock_guard guardia(cerrojo_);
    if (posMezcla_ == noIniciado) reiniciarSinCerrojo(t);
    procesarHastaIndice(static_cast<std::int64_t>(std::floor(t * frecuenciaAudio)));
  }
  arrancarMonitorSiPendiente();
}

void MezcladorAudio::procesar(double hasta) {
  {
    std::lock_guard guardia(cerrojo_);
    if (posMezcla_ == noIniciado) reiniciarSinCerrojo(hasta);
    procesarHastaIndice(static_cast<std::int64_t>(std::floor(hasta * frecuenciaAudio)));
  }
  arrancarMonitorSiPendiente();
}

void MezcladorAudio::procesarHastaIndice(std::int64_t objetivo) {
  while (posMezcla_ + tamanoCuanto <= objetivo) {
    renderizarCuanto(posMezcla_);
    posMezcla_ += tamanoCuanto;
  }
}

void MezcladorAudio::reiniciar(double en) {
  std::lock_guard guardia(cerrojo_);
  reiniciarSinCerrojo(en);
}

void MezcladorAudio::reiniciarSinCerrojo(double en) {
  posMezcla_ = static_cast<std::int64_t>(std::floor(en * frecuenciaAudio));
  salidaL_.clear();
  salidaR_.clear();
  salidaPos_ = posMezcla_;
}

double MezcladorAudio::tiempoMezclado() const {
  std::lock_guard guardia(cerrojo_);
  return posMezcla_ == noIniciado ? 0.0 : static_cast<double>(posMezcla_) / frecuenciaAudio;
}

void MezcladorAudio::renderizarCuanto(std::int64_t a) {
  const double tiempo = static_cast<double>(a) / frecuenciaAudio;
  // Assigning into reserved capacity: alBloque or a filter may not change the
  // list under our feet, and the copy does not allocate.
  instantanea_.assign(canales_.begin(), canales_.end());
  const std::size_t n = instantanea_.size();

  for (std::size_t i = 0; i < n; ++i)
    instantanea_[i]->leerCuanto(a, tamanoCuanto, crudosL_[i].data(), crudosR_[i].data(), nombres_[i]);

  contexto_.reiniciar(tiempo);
  for (std::size_t i = 0; i < n; ++i) {
    contexto_.guardarSenal(instantanea_[i]->id(), crudosL_[i], crudosR_[i]);
    contexto_.guardarSenal(nombres_[i], crudosL_[i], crudosR_[i]);
  }

  std::fill(mezclaL_.begin(), mezclaL_.end(), 0.0F);
  std::fill(mezclaR_.begin(), mezclaR_.end(), 0.0F);
  std::fill(monL_.begin(), monL_.end(), 0.0F);
  std::fill(monR_.begin(), monR_.end(), 0.0F);
  bool monitoreado = false;

  float* l = trabajoL_.data();
  float* r = trabajoR_.data();
  for (std::size_t i = 0; i < n; ++i) {
    CanalAudioMezcla& canal = *instantanea_[i];
    std::memcpy(l, crudosL_[i].data(), cuanto * sizeof(float));
    std::memcpy(r, crudosR_[i].data(), cuanto * sizeof(float));

    const auto filtros = canal.filtros();
    for (const auto& filtro : *filtros)
      if (filtro->activo()) filtro->procesar(l, r, static_cast<int>(cuanto), contexto_);

    std::int64_t malas = 0;
    if (canal.mono()) {
      // Sanitised first so one bad side does not count twice after the fold.
      malas = sanear(l) + sanear(r);
      for (std::size_t k = 0; k < cuanto; ++k) l[k] = r[k] = (l[k] + r[k]) * 0.5F;
    }

    const bool audible = !canal.silenciado() && (canal.global() || canal.activo());
    const float g = audible ? gananciaDe(canal.volumenDB()) : 0.0F;
    const auto [gl, gr] = canal.gananciasBalance();
    const std::array<float, 2> objetivo{gl * g, gr * g};
    auto previa = canal.gananciaPrevia_;
    if (std::isnan(previa[0]) || std::isnan(previa[1])) previa = objetivo;
    std::array<MedidorNivelAudio::Reduccion, 2> reduccion;
    malas += tratarLado(l, previa[0], objetivo[0], reduccion[0]);
    malas += tratarLado(r, previa[1], objetivo[1], reduccion[1]);
    canal.gananciaPrevia_ = objetivo;
    if (malas) canal.muestrasNoFinitas_.fetch_add(malas, std::memory_order_relaxed);

    canal.medidor_.actualizar(reduccion, tamanoCuanto, tiempo);

    const ModoMonitoreoAudio modo = canal.monitoreo();
    if (modo != ModoMonitoreoAudio::apagado) {
      sumar(monL_.data(), l);
      sumar(monR_.data(), r);
      monitoreado = true;
      if (modo == ModoMonitoreoAudio::soloMonitor) continue;
    }
    sumar(mezclaL_.data(), l);
    sumar(mezclaR_.data(), r);
  }

  const float maestro = gananciaDe(volumenMaestroDB_);
  escalar(mezclaL_.data(), maestro);
  escalar(mezclaR_.data(), maestro);
  recortar(mezclaL_.data());
  recortar(mezclaR_.data());
  medidorMaestro_.actualizar(mezclaL_.data(), mezclaR_.data(), tamanoCuanto, tiempo);

  if (monitoreado) {
    if (monitoreoHabilitado_ && !monitorIntentado_ && !monitor_->activo()) {
      // Started after the lock is released: a slow device must not hold up
      // the program or the main thread.
      monitorIntentado_ = true;
      arranqueMonitorPendiente_ = true;
    }
    if (monitor_->activo()) {
      recortar(monL_.data());
      recortar(monR_.data());
      monitor_->empujar(monL_.data(), monR_.data(), tamanoCuanto);
    }
  }

  salidaL_.insert(salidaL_.end(), mezclaL_.begin(), mezclaL_.end());
  salidaR_.insert(salidaR_.end(), mezclaR_.begin(), mezclaR_.end());
  ++cuantosProcesados_;
  emitirBloques();
}

void MezcladorAudio::emitirBloques() {
  constexpr auto bloque = static_cast<std::ptrdiff_t>(tamanoBloque);
  while (static_cast<std::int64_t>(salidaL_.size()) >= tamanoBloque) {
    BloqueAudio salida{std::vector<float>(salidaL_.begin(), salidaL_.begin() + bloque),
                       std::vector<float>(salidaR_.begin(), salidaR_.begin() + bloque),
                       static_cast<double>(salidaPos_) / frecuenciaAudio};
    salidaL_.erase(salidaL_.begin(), salidaL_.begin() + bloque);
    salidaR_.erase(salidaR_.begin(), salidaR_.begin() + bloque);
    salidaPos_ += tamanoBloque;
    ++bloquesEntregados_;
    if (alBloque_) alBloque_(salida);
  }
}

void MezcladorAudio::arrancarMonitorSiPendiente() {
  {
    std::lock_guard guardia(cerrojo_);
    if (!arranqueMonitorPendiente_) return;
    arranqueMonitorPendiente_ = false;
  }
  std::lock_guard guardia(cerrojoMonitor_);
  // A failure stays silent and is not retried until detener().
  (void)monitor_->iniciar();
}

void MezcladorAudio::reservarParaCanales(std::size_t n) {
  if (crudosL_.size() < n) {
    crudosL_.resize(n, std::vector<float>(cuanto));
    crudosR_.resize(n, std::vector<float>(cuanto));
    nombres_.resize(n);
  }
  instantanea_.reserve(n);
  contexto_.reservar(2 * n);
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::anexarCanal(std::string id, std::string nombre,
                                                              std::weak_ptr<FuenteMedios> fuente, bool global) {
  auto canal = std::make_shared<CanalAudioMezcla>(std::move(id), std::move(nombre), std::move(fuente), global);
  canales_.push_back(canal);
  reservarParaCanales(canales_.size());
  return canal;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::conectar(const std::shared_ptr<FuenteMedios>& fuente,
                                                           std::optional<std::string> id,
                                                           std::optional<std::string> nombre, bool global) {
  std::lock_guard guardia(cerrojo_);
  if (auto existente = canal(fuente)) return existente;
  std::string nombreCanal = "Audio";
  if (nombre) {
    nombreCanal = std::move(*nombre);
  } else {
    const auto ajustes = fuente->ajustes();
    if (auto it = ajustes.find("nombre"); it != ajustes.end() && it->second.texto()) nombreCanal = *it->second.texto();
  }
  auto canal = anexarCanal(id ? std::move(*id) : nuevoUuidTexto(), std::move(nombreCanal), fuente, global);
  fuente->establecerAlAudio([debil = std::weak_ptr<CanalAudioMezcla>(canal)](const BloqueAudio& bloque) {
    if (auto c = debil.lock()) c->recibir(bloque);
  });
  return canal;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::canal(const std::shared_ptr<FuenteMedios>& fuente) const {
  std::lock_guard guardia(cerrojo_);
  for (const auto& c : canales_)
    if (fuente && c->fuente().lock() == fuente) return c;
  return nullptr;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::canal(std::string_view id) const {
  std::lock_guard guardia(cerrojo_);
  for (const auto& c : canales_)
    if (c->id() == id) return c;
  return nullptr;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::agregarCanal(const std::string& id, const std::string& nombre,
                                                               bool global) {
  std::lock_guard guardia(cerrojo_);
  if (auto existente = canal(id)) return existente;
  return anexarCanal(id, nombre, {}, global);
}

void MezcladorAudio::quitar(const std::shared_ptr<CanalAudioMezcla>& canal) {
  std::lock_guard guardia(cerrojo_);
  if (!canal) return;
  if (auto fuente = canal->fuente().lock()) fuente->establecerAlAudio(nullptr);
  std::erase(canales_, canal);
}

void MezcladorAudio::establecerFuentesActivas(const std::vector<std::shared_ptr<FuenteMedios>>& fuentes) {
  std::lock_guard guardia(cerrojo_);
  std::vector<const FuenteMedios*> activas;
  activas.reserve(fuentes.size());
  for (const auto& f : fuentes) {
    if (!f) continue;
    activas.push_back(f.get());
    conectar(f);
  }
  std::sort(activas.begin(), activas.end());
  for (const auto& c : canales_) {
    if (c->global()) continue;
    const auto fuente = c->fuente().lock();
    c->establecerActivo(fuente && std::binary_search(activas.begin(), activas.end(), fuente.get()));
  }
}

std::optional<std::string> MezcladorAudio::dispositivoMonitoreo() const {
  std::lock_guard guardia(cerrojoMonitor_);
  return monitor_->uidDispositivo();
}

void MezcladorAudio::establecerDispositivoMonitoreo(std::optional<std::string> uid) {
  std::lock_guard guardia(cerrojoMonitor_);
  if (monitor_->uidDispositivo() == uid) return;
  monitor_->establecerUidDispositivo(std::move(uid));
  if (monitor_->activo()) {
    monitor_->detener();
    (void)monitor_->iniciar();
  }
}

float MezcladorAudio::volumenMaestroDB() const { return bajoCerrojo(volumenMaestroDB_); }
void MezcladorAudio::establecerVolumenMaestroDB(float db) { fijarBajoCerrojo(volumenMaestroDB_, db); }
void MezcladorAudio::establecerAlBloque(ManejadorBloque manejador) { fijarBajoCerrojo(alBloque_, std::move(manejador)); }
bool MezcladorAudio::monitoreoHabilitado() const { return bajoCerrojo(monitoreoHabilitado_); }
void MezcladorAudio::establecerMonitoreoHabilitado(bool habilitado) { fijarBajoCerrojo(monitoreoHabilitado_, habilitado); }
MezcladorAudio::Canales MezcladorAudio::canales() const { return bajoCerrojo(canales_); }
std::int64_t MezcladorAudio::bloquesEntregados() const { return bajoCerrojo(bloquesEntregados_); }
std::int64_t MezcladorAudio::cuantosProcesados() const { return bajoCerrojo(cuantosProcesados_); }

}  // namespace travia
