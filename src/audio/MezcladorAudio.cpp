#include "audio/MezcladorAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
std::int64_t sanear(float* x, std::size_t n) noexcept {
  std::int64_t malas = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) {
      x[i] = 0.0F;
      ++malas;
    }
  }
  return malas;
}

void recortar(float* x, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) x[i] = std::isfinite(x[i]) ? std::clamp(x[i], -1.0F, 1.0F) : 0.0F;
}

void sumar(float* destino, const float* x, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) destino[i] += x[i];
}

void escalar(float* x, float g, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) x[i] *= g;
}

void rampa(float* x, float desde, float hasta, std::size_t n) noexcept {
  const float delta = hasta - desde;
  const auto total = static_cast<float>(n);
  for (std::size_t k = 0; k < n; ++k) x[k] *= desde + delta * static_cast<float>(k + 1) / total;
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
    if (const std::int64_t malas = sanear(l, cuanto) + sanear(r, cuanto))
      canal.muestrasNoFinitas_.fetch_add(malas, std::memory_order_relaxed);

    if (canal.mono()) {
      for (std::size_t k = 0; k < cuanto; ++k) l[k] = r[k] = (l[k] + r[k]) * 0.5F;
    }

    const bool audible = !canal.silenciado() && (canal.global() || canal.activo());
    const float g = audible ? gananciaDe(canal.volumenDB()) : 0.0F;
    const auto [gl, gr] = canal.gananciasBalance();
    const std::array<float, 2> objetivo{gl * g, gr * g};
    const auto previa = canal.gananciaPrevia_;
    if (objetivo != previa || std::isnan(previa[0]) || std::isnan(previa[1])) {
      rampa(l, previa[0], objetivo[0], cuanto);
      rampa(r, previa[1], objetivo[1], cuanto);
      canal.gananciaPrevia_ = objetivo;
    } else {
      escalar(l, objetivo[0], cuanto);
      escalar(r, objetivo[1], cuanto);
    }

    canal.medidor_.actualizar(l, r, tamanoCuanto, tiempo);

    const ModoMonitoreoAudio modo = canal.monitoreo();
    if (modo != ModoMonitoreoAudio::apagado) {
      sumar(monL_.data(), l, cuanto);
      sumar(monR_.data(), r, cuanto);
      monitoreado = true;
      if (modo == ModoMonitoreoAudio::soloMonitor) continue;
    }
    sumar(mezclaL_.data(), l, cuanto);
    sumar(mezclaR_.data(), r, cuanto);
  }

  const float maestro = gananciaDe(volumenMaestroDB_);
  escalar(mezclaL_.data(), maestro, cuanto);
  escalar(mezclaR_.data(), maestro, cuanto);
  recortar(mezclaL_.data(), cuanto);
  recortar(mezclaR_.data(), cuanto);
  medidorMaestro_.actualizar(mezclaL_.data(), mezclaR_.data(), tamanoCuanto, tiempo);

  if (monitoreado) {
    if (monitoreoHabilitado_ && !monitorIntentado_ && !monitor_->activo()) {
      // Started after the lock is released: a slow device must not hold up
      // the program or the main thread.
      monitorIntentado_ = true;
      arranqueMonitorPendiente_ = true;
    }
    if (monitor_->activo()) {
      recortar(monL_.data(), cuanto);
      recortar(monR_.data(), cuanto);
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
