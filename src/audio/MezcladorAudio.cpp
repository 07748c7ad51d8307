#include "audio/MezcladorAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/DecibelesAudio.h"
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

// The per-sample kernels are written once over a vector type: four lanes of
// the baseline unit, or eight where the processor has AVX2 (checked once at
// run time, so the binary still runs on any x86-64). Sample i always lands in
// lane i mod 8 of the peak and sum accumulators, folded in lane order, and no
// operation is fused, so both widths give the same bits. The vectors are
// written out because the plain eight-lane loop left its accumulators on the
// stack, reloaded and stored every step; they are passed by reference only,
// so the wide ones never cross a function boundary compiled without AVX.
using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));
using V4i = std::int32_t __attribute__((vector_size(16)));
using V8i = std::int32_t __attribute__((vector_size(32)));

template <typename V, typename I>
struct CarrilesDe {
  static constexpr std::size_t ancho = sizeof(V) / sizeof(float);
  // Accumulators per eight samples, so the lanes are the same for both widths.
  static constexpr std::size_t partes = 8 / ancho;
  using Enteros = I;
};
template <typename V>
struct Carriles;
template <>
struct Carriles<V4> : CarrilesDe<V4, V4i> {};
template <>
struct Carriles<V8> : CarrilesDe<V8, V8i> {};

template <typename V>
[[gnu::always_inline]] inline void cargar(V& v, const float* p) noexcept {
  std::memcpy(&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void guardar(float* p, const V& v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

// |v| into a, and whether v is finite (all ones) or not (zero) into finita.
template <typename V>
[[gnu::always_inline]] inline void magnitud(const V& v, V& a) noexcept {
  using I = typename Carriles<V>::Enteros;
  a = reinterpret_cast<V>(reinterpret_cast<I>(v) & 0x7fffffff);
}

// One pass over one side of a channel: sanitise, apply the gain (ramped from
// `desde` to `hasta` when they differ), measure the result for the meter and
// add it into every bus the channel feeds, so the processed samples are never
// stored and read back. Returns the bad samples.
template <typename V, bool rampa, std::size_t buses>
[[gnu::always_inline]] inline std::int64_t tratarLadoCon(const float* __restrict x, float desde, float hasta,
                                                          float* __restrict d0, float* __restrict d1,
                                                          MedidorNivelAudio::Reduccion& reduccion) noexcept {
  using C = Carriles<V>;
  using I = typename C::Enteros;
  const auto& fraccion = fraccionesRampa();
  const V vDesde = V{} + desde;
  const V vDelta = V{} + (hasta - desde);
  const V maximo = V{} + std::numeric_limits<float>::max();
  std::array<V, C::partes> pico{}, suma{};
  std::array<I, C::partes> finitas{};
#pragma GCC unroll 2
  for (std::size_t i = 0; i < cuanto; i += 8) {
    for (std::size_t p = 0; p < C::partes; ++p) {
      const std::size_t j = i + p * C::ancho;
      V v, a, f, d;
      cargar(v, x + j);
      magnitud(v, a);
      const I finita = a <= maximo;
      finitas[p] += finita;  // −1 per finite sample
      v = finita ? v : V{};
      if constexpr (rampa) {
        cargar(f, fraccion.data() + j);
        v *= vDesde + vDelta * f;
      } else {
        v *= vDesde;
      }
      cargar(d, d0 + j);
      guardar(d0 + j, d + v);
      if constexpr (buses == 2) {
        cargar(d, d1 + j);
        guardar(d1 + j, d + v);
      }
      magnitud(v, a);
      pico[p] = a > pico[p] ? a : pico[p];
      suma[p] += v * v;
    }
  }
  float pm = 0.0F;
  double total = 0.0;
  std::int64_t finitasTotal = 0;
  for (std::size_t p = 0; p < C::partes; ++p)
    for (std::size_t k = 0; k < C::ancho; ++k) {
      pm = pico[p][k] > pm ? pico[p][k] : pm;
      total += static_cast<double>(suma[p][k]);
      finitasTotal -= finitas[p][k];
    }
  reduccion = {pm, total / static_cast<double>(cuanto)};
  return static_cast<std::int64_t>(cuanto) - finitasTotal;
}

// The master gain, the clip and the master meter's reduction in one pass;
// scaling first, as the encoder must never see a sample beyond full scale.
// The lanes are the meter's own, so the figures match its reducir exactly.
template <typename V>
[[gnu::always_inline]] inline MedidorNivelAudio::Reduccion escalarYRecortarCon(float* x, float g) noexcept {
  using C = Carriles<V>;
  using I = typename C::Enteros;
  const V ganancia = V{} + g;
  const V maximo = V{} + std::numeric_limits<float>::max();
  const V uno = V{} + 1.0F;
  const V menosUno = V{} - 1.0F;
  std::array<V, C::partes> pico{}, suma{};
#pragma GCC unroll 2
  for (std::size_t i = 0; i < cuanto; i += 8) {
    for (std::size_t p = 0; p < C::partes; ++p) {
      const std::size_t j = i + p * C::ancho;
      V v, a;
      cargar(v, x + j);
      v *= ganancia;
      // min then max: the same as clamping by comparisons for every finite
      // sample, −0 included; the rest become 0 below.
      V recortada = v < uno ? v : uno;
      recortada = recortada > menosUno ? recortada : menosUno;
      magnitud(v, a);
      const I finita = a <= maximo;
      v = finita ? recortada : V{};
      guardar(x + j, v);
      magnitud(v, a);
      pico[p] = a > pico[p] ? a : pico[p];
      suma[p] += v * v;
    }
  }
  float pm = 0.0F;
  double total = 0.0;
  for (std::size_t p = 0; p < C::partes; ++p)
    for (std::size_t k = 0; k < C::ancho; ++k) pm = pico[p][k] > pm ? pico[p][k] : pm;
  for (std::size_t p = 0; p < C::partes; ++p)
    for (std::size_t k = 0; k < C::ancho; ++k) total += static_cast<double>(suma[p][k]);
  return {pm, total / static_cast<double>(cuanto)};
}

// The monitoring bus's clip: non-finite samples become silence.
template <typename V>
[[gnu::always_inline]] inline void recortarCon(float* x) noexcept {
  using I = typename Carriles<V>::Enteros;
  const V maximo = V{} + std::numeric_limits<float>::max();
  const V uno = V{} + 1.0F;
  const V menosUno = V{} - 1.0F;
#pragma GCC unroll 2
  for (std::size_t j = 0; j < cuanto; j += Carriles<V>::ancho) {
    V v, a;
    cargar(v, x + j);
    V recortada = v < uno ? v : uno;
    recortada = recortada > menosUno ? recortada : menosUno;
    magnitud(v, a);
    const I finita = a <= maximo;
    guardar(x + j, finita ? recortada : V{});
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define TRAVIA_AVX2 __attribute__((target("avx2"), flatten))
bool conAvx2() noexcept {
  static const bool si = __builtin_cpu_supports("avx2");
  return si;
}
#else
#define TRAVIA_AVX2
constexpr bool conAvx2() noexcept { return false; }
#endif

template <bool rampa, std::size_t buses>
TRAVIA_AVX2 std::int64_t tratarLadoAncho(const float* x, float desde, float hasta, float* d0, float* d1,
                                         MedidorNivelAudio::Reduccion& reduccion) noexcept {
  return tratarLadoCon<V8, rampa, buses>(x, desde, hasta, d0, d1, reduccion);
}

template <bool rampa, std::size_t buses>
std::int64_t tratarLadoBase(const float* x, float desde, float hasta, float* d0, float* d1,
                            MedidorNivelAudio::Reduccion& reduccion) noexcept {
  return tratarLadoCon<V4, rampa, buses>(x, desde, hasta, d0, d1, reduccion);
}

TRAVIA_AVX2 void escalarYRecortarAncho(float* x, float g, MedidorNivelAudio::Reduccion& r) noexcept {
  r = escalarYRecortarCon<V8>(x, g);
}

TRAVIA_AVX2 void recortarAncho(float* x) noexcept { recortarCon<V8>(x); }

// A flat gain is the ramp with delta 0: desde + 0 × f is exactly desde, so
// the cheaper loop gives the same samples.
template <std::size_t buses>
std::int64_t tratarLado(const float* x, float desde, float hasta, const std::array<float*, 2>& destino,
                        MedidorNivelAudio::Reduccion& reduccion) noexcept {
  const bool ancho = conAvx2();
  if (desde == hasta)
    return ancho ? tratarLadoAncho<false, buses>(x, desde, hasta, destino[0], destino[1], reduccion)
                 : tratarLadoBase<false, buses>(x, desde, hasta, destino[0], destino[1], reduccion);
  return ancho ? tratarLadoAncho<true, buses>(x, desde, hasta, destino[0], destino[1], reduccion)
               : tratarLadoBase<true, buses>(x, desde, hasta, destino[0], destino[1], reduccion);
}

MedidorNivelAudio::Reduccion escalarYRecortar(float* x, float g) noexcept {
  MedidorNivelAudio::Reduccion r;
  if (conAvx2())
    escalarYRecortarAncho(x, g, r);
  else
    r = escalarYRecortarCon<V4>(x, g);
  return r;
}

void recortar(float* x) noexcept {
  if (conAvx2())
    recortarAncho(x);
  else
    recortarCon<V4>(x);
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
    plataforma::activarSinDenormales();
    plataforma::limpiarEstadoAvx();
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
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCuantos_);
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

  // The rings were last written a source's lead ago and have gone cold; asking
  // for every channel's slots at once overlaps those misses instead of taking
  // them one channel after another.
  for (std::size_t i = 0; i < n; ++i) instantanea_[i]->anillo_.anticipar(a, tamanoCuanto);
  for (std::size_t i = 0; i < n; ++i)
    instantanea_[i]->leerCuantoMezcla(a, tamanoCuanto, crudosL_[i].data(), crudosR_[i].data(), nombres_[i],
                                      lecturas_[i]);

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

  for (std::size_t i = 0; i < n; ++i) {
    CanalAudioMezcla& canal = *instantanea_[i];
    const CanalAudioMezcla::ListaFiltros& filtros = *lecturas_[i].filtros;
    const bool mono = canal.mono();
    // The raw quantum stays untouched for the sidechains; a copy is made only
    // when something is going to change the samples in place.
    const float* l = crudosL_[i].data();
    const float* r = crudosR_[i].data();
    if (!filtros.empty() || mono) {
      float* wl = trabajoL_.data();
      float* wr = trabajoR_.data();
      std::memcpy(wl, l, cuanto * sizeof(float));
      std::memcpy(wr, r, cuanto * sizeof(float));
      for (const auto& filtro : filtros)
        if (filtro->activo()) filtro->procesarCuanto(wl, wr, static_cast<int>(cuanto), contexto_);
      l = wl;
      r = wr;
    }
    // Dropped here: the list may be the last reference once a filter is
    // removed, and its release must not wait for the next quantum.
    lecturas_[i].filtros.reset();

    std::int64_t malas = 0;
    if (mono) {
      float* wl = trabajoL_.data();
      float* wr = trabajoR_.data();
      // Sanitised first so one bad side does not count twice after the fold.
      malas = sanear(wl) + sanear(wr);
      for (std::size_t k = 0; k < cuanto; ++k) wl[k] = wr[k] = (wl[k] + wr[k]) * 0.5F;
    }

    const bool audible = !canal.silenciado() && (canal.global() || canal.activo());
    const float g = audible ? lecturas_[i].ganancia : 0.0F;
    const auto [gl, gr] = canal.gananciasBalance();
    const std::array<float, 2> objetivo{gl * g, gr * g};
    auto previa = canal.gananciaPrevia_;
    if (std::isnan(previa[0]) || std::isnan(previa[1])) previa = objetivo;

    const ModoMonitoreoAudio modo = canal.monitoreo();
    std::array<MedidorNivelAudio::Reduccion, 2> reduccion;
    if (modo == ModoMonitoreoAudio::apagado || modo == ModoMonitoreoAudio::soloMonitor) {
      const bool alMonitor = modo == ModoMonitoreoAudio::soloMonitor;
      malas += tratarLado<1>(l, previa[0], objetivo[0], {alMonitor ? monL_.data() : mezclaL_.data(), nullptr},
                             reduccion[0]);
      malas += tratarLado<1>(r, previa[1], objetivo[1], {alMonitor ? monR_.data() : mezclaR_.data(), nullptr},
                             reduccion[1]);
    } else {
      malas += tratarLado<2>(l, previa[0], objetivo[0], {monL_.data(), mezclaL_.data()}, reduccion[0]);
      malas += tratarLado<2>(r, previa[1], objetivo[1], {monR_.data(), mezclaR_.data()}, reduccion[1]);
    }
    monitoreado = monitoreado || modo != ModoMonitoreoAudio::apagado;
    canal.gananciaPrevia_ = objetivo;
    if (malas) canal.muestrasNoFinitas_.fetch_add(malas, std::memory_order_relaxed);

    canal.medidor_.actualizar(reduccion, tamanoCuanto, tiempo);
  }

  const float maestro = gananciaDe(volumenMaestroDB_);
  medidorMaestro_.actualizar({escalarYRecortar(mezclaL_.data(), maestro), escalarYRecortar(mezclaR_.data(), maestro)},
                             tamanoCuanto, tiempo);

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
  if (lecturas_.size() < n) lecturas_.resize(n);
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
  return conectarSinCerrojo(fuente, std::move(id), std::move(nombre), global);
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::conectarSinCerrojo(const std::shared_ptr<FuenteMedios>& fuente,
                                                                     std::optional<std::string> id,
                                                                     std::optional<std::string> nombre, bool global) {
  if (auto existente = canalSinCerrojo(fuente)) return existente;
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
  return canalSinCerrojo(fuente);
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::canalSinCerrojo(const std::shared_ptr<FuenteMedios>& fuente) const {
  for (const auto& c : canales_)
    if (fuente && c->fuente().lock() == fuente) return c;
  return nullptr;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::canal(std::string_view id) const {
  std::lock_guard guardia(cerrojo_);
  return canalSinCerrojo(id);
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::canalSinCerrojo(std::string_view id) const {
  for (const auto& c : canales_)
    if (c->id() == id) return c;
  return nullptr;
}

std::shared_ptr<CanalAudioMezcla> MezcladorAudio::agregarCanal(const std::string& id, const std::string& nombre,
                                                               bool global) {
  std::lock_guard guardia(cerrojo_);
  if (auto existente = canalSinCerrojo(std::string_view(id))) return existente;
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
    conectarSinCerrojo(f, std::nullopt, std::nullopt, false);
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
