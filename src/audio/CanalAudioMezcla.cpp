#include "audio/CanalAudioMezcla.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "audio/DecibelesAudio.h"
#include "foundation/BloqueAudio.h"
#include "foundation/FuenteMedios.h"
#include "foundation/Idioma.h"

namespace travia {
namespace {

float limitarVolumen(double db) noexcept {
  if (std::isnan(db) || db <= -100.0) return menosInfinitoDb;
  return static_cast<float>(std::min(db, 26.0));
}

// An offset moves the sound this far at most: about 2900 years, beyond any
// show, so a larger one still lands past every read the channel will make
// (dropped, beyond the ring's reach) or behind every read (late), as it would
// unheld; and with the stamp added the position stays exact in a double and
// far inside the 64-bit timeline.
constexpr double desfaseMaximoMuestras = 0x1p52;
// A stamp placed further out than this leaves no room on the 64-bit timeline
// for the delays the channel adds to it, so it cannot be placed at all.
constexpr double posicionMaxima = 0x1p61;
// Loss counts stop growing here, so a channel's and its source's can be
// added up without overflow.
constexpr std::int64_t cuentaMaxima = std::int64_t{1} << 60;

void contar(std::int64_t& cuenta, std::int64_t muestras) noexcept {
  cuenta = std::min(cuenta, cuentaMaxima - muestras) + muestras;
}

// Raised-cosine weights from just above 0 to just below 1: a fade mutes no
// sample outright and leaves no step where it ends.
const std::array<float, CanalAudioMezcla::muestrasFundido> pesosFundidoCanal = [] {
  std::array<float, CanalAudioMezcla::muestrasFundido> pesos{};
  const auto n = static_cast<double>(pesos.size() + 1);
  for (std::size_t k = 0; k < pesos.size(); ++k)
    pesos[k] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k + 1) / n));
  return pesos;
}();

}  // namespace

CanalAudioMezcla::CanalAudioMezcla(std::string id, std::string nombre, std::weak_ptr<FuenteMedios> fuente,
                                   bool global)
    : id_(std::move(id)),
      fuente_(std::move(fuente)),
      nombre_(std::move(nombre)),
      global_(global),
      filtros_(std::make_shared<const ListaFiltros>()) {}

std::string nombreCanalMostrado(const std::string& nombre, bool global) { return global ? T(nombre) : nombre; }

std::string CanalAudioMezcla::nombre() const { return bajoCerrojo(nombre_); }

void CanalAudioMezcla::establecerNombre(std::string nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::lock_guard guardia(cerrojo_);
  nombre_.swap(nombre);
}

float CanalAudioMezcla::volumenDB() const { return bajoCerrojo(volumenDB_); }

void CanalAudioMezcla::establecerVolumenDB(double db) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::lock_guard guardia(cerrojo_);
  volumenDB_ = limitarVolumen(db);
  gananciaLineal_ = dbALinealComposicion(volumenDB_);
}

float CanalAudioMezcla::fader() const { return posicionDeDB(curvaFader(), volumenDB()); }

void CanalAudioMezcla::establecerFader(float posicion) {
  // NaN falls to the bottom rather than through every comparison.
  const float p = std::isnan(posicion) ? 0.0F : std::clamp(posicion, 0.0F, 1.0F);
  establecerVolumenDB(dbDePosicion(curvaFader(), p));
}

void CanalAudioMezcla::establecerBalance(double v) {
  fijarAjuste(balance_, std::isnan(v) ? 0.5F : static_cast<float>(std::clamp(v, 0.0, 1.0)));
}

void CanalAudioMezcla::establecerDesfaseSincronizacionMs(double v) {
  if (std::isfinite(v)) fijarAjuste(desfaseMs_, v);
}

double CanalAudioMezcla::alcanceMs() const noexcept {
  return static_cast<double>(anillo_.capacidad()) * 1000.0 / frecuenciaAudio;
}

std::shared_ptr<const CanalAudioMezcla::ListaFiltros> CanalAudioMezcla::filtros() const { return bajoCerrojo(filtros_); }

void CanalAudioMezcla::establecerFiltros(ListaFiltros filtros) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto nueva = std::make_shared<const ListaFiltros>(std::move(filtros));
  std::lock_guard guardia(cerrojo_);
  filtros_.swap(nueva);
}

void CanalAudioMezcla::agregarFiltro(std::shared_ptr<FiltroAudioComposicion> filtro) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::lock_guard guardia(cerrojo_);
  auto nueva = std::make_shared<ListaFiltros>(*filtros_);
  nueva->push_back(std::move(filtro));
  filtros_ = std::move(nueva);
}

void CanalAudioMezcla::quitarFiltro(const std::shared_ptr<FiltroAudioComposicion>& filtro) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::lock_guard guardia(cerrojo_);
  auto nueva = std::make_shared<ListaFiltros>(*filtros_);
  std::erase(*nueva, filtro);
  filtros_ = std::move(nueva);
}

std::array<float, 2> CanalAudioMezcla::gananciasBalance() const noexcept {
  float b = balance();
  if (std::isnan(b)) return {1.0F, 1.0F};
  b = std::clamp(b, 0.0F, 1.0F);
  if (std::fabs(b - 0.5F) < 0.0001F) return {1.0F, 1.0F};
  const float theta = b * std::numbers::pi_v<float> / 2.0F;
  const float raiz2 = std::numbers::sqrt2_v<float>;
  return {std::min(raiz2 * std::cos(theta), 1.0F), std::min(raiz2 * std::sin(theta), 1.0F)};
}

double CanalAudioMezcla::errorSincroniaMs() const {
  std::lock_guard guardia(cerrojo_);
  return deriva_.errorSuavizado() / frecuenciaAudio * 1000.0;
}
double CanalAudioMezcla::relacionDeriva() const {
  std::lock_guard guardia(cerrojo_);
  return deriva_.relacion();
}
double CanalAudioMezcla::estimacionDeriva() const {
  std::lock_guard guardia(cerrojo_);
  return deriva_.estimacion();
}
std::int64_t CanalAudioMezcla::resincronizaciones() const { return bajoCerrojo(resincronizaciones_); }
std::int64_t CanalAudioMezcla::muestrasTardias() const { return bajoCerrojo(muestrasTardias_); }
std::int64_t CanalAudioMezcla::muestrasDescartadas() const {
  std::int64_t n = bajoCerrojo(muestrasDescartadas_);
  if (auto f = fuente_.lock()) contar(n, std::clamp<std::int64_t>(f->muestrasPerdidas(), 0, cuentaMaxima));
  return n;
}
double CanalAudioMezcla::retrasoTardioMs() const {
  return static_cast<double>(bajoCerrojo(retrasoTardio_)) / frecuenciaAudio * 1000.0;
}

void CanalAudioMezcla::recibir(const BloqueAudio& bloque) {
  const auto m = static_cast<std::int64_t>(std::min(bloque.l.size(), bloque.r.size()));
  recibir(bloque.l.data(), bloque.r.data(), m, bloque.tiempo);
}

void CanalAudioMezcla::recibir(const float* l, const float* r, std::int64_t m, double tiempo) {
  if (m <= 0) return;
  const double fs = frecuenciaAudio;
  std::lock_guard guardia(cerrojo_);

  const double desfase =
      std::clamp(desfaseSincronizacionMs() * fs / 1000.0, -desfaseMaximoMuestras, desfaseMaximoMuestras);
  const double nominal = desfase + tiempo * fs;
  // A stamp that is no number, or lies beyond the timeline, cannot be placed;
  // dropping the block is the only choice that keeps the ring and the
  // resampler state sane.
  if (!(std::fabs(nominal) < posicionMaxima)) return;
  double t = nominal + static_cast<double>(retrasoTardio_);

  double err = 0.0;
  bool anclar = !inicializado_;
  if (inicializado_) {
    err = fase_ + t - static_cast<double>(posEscritura_);
    if (std::fabs(err) > fs * umbralSaltoSegundos.load(std::memory_order_relaxed)) {
      ++resincronizaciones_;
      anclar = true;
    }
  }
  if (anclar) {
    // A jump starts over at the stated time; lateness is judged anew below.
    retrasoTardio_ = 0;
    t = nominal;
    inicializado_ = true;
    posEscritura_ = static_cast<std::int64_t>(std::llround(t));
    fase_ = 0.0;
    deriva_.reanclar(t);
    err = t - static_cast<double>(posEscritura_);
    historiaL_.fill(l[0]);
    historiaR_.fill(r[0]);
  }

  deriva_.contar(t, m);
  seguirAlLector(m);
  const double relacion = deriva_.corregir(err);

  const auto cap = static_cast<std::int64_t>(relacion * static_cast<double>(m)) + 8;
  if (static_cast<std::int64_t>(trabajoL_.size()) < cap) {
    trabajoL_.assign(static_cast<std::size_t>(cap), 0.0F);
    trabajoR_.assign(static_cast<std::size_t>(cap), 0.0F);
  }
  // The previous block's last three samples followed by this block, so the
  // interpolation reads x[k] for k = −3 … m−1 without a branch per sample.
  if (static_cast<std::int64_t>(entradaL_.size()) < m + 3) {
    entradaL_.assign(static_cast<std::size_t>(m + 3), 0.0F);
    entradaR_.assign(static_cast<std::size_t>(m + 3), 0.0F);
  }
  std::copy(historiaL_.begin(), historiaL_.end(), entradaL_.begin());
  std::copy(historiaR_.begin(), historiaR_.end(), entradaR_.begin());
  std::copy(l, l + m, entradaL_.begin() + 3);
  std::copy(r, r + m, entradaR_.begin() + 3);
  const float* xl = entradaL_.data() + 3;
  const float* xr = entradaR_.data() + 3;

  // 4-point Catmull-Rom.
  const auto interpolar = [](const float* x, std::int64_t p, float mu) {
    const float y0 = x[p - 1];
    const float y1 = x[p];
    const float y2 = x[p + 1];
    const float y3 = x[p + 2];
    const float a1 = 0.5F * (y2 - y0);
    const float a2 = y0 - 2.5F * y1 + 2.0F * y2 - 0.5F * y3;
    const float a3 = 0.5F * (y3 - y0) + 1.5F * (y1 - y2);
    return ((a3 * mu + a2) * mu + a1) * mu + y1;
  };
  const double paso = 1.0 / relacion;
  double pos = fase_;
  std::int64_t i = 0;
  // The read position never falls below −2, so truncating pos + 8 floors it.
  const auto suelo = [](double x) { return static_cast<std::int64_t>(x + 8.0) - 8; };
  while (suelo(pos) + 2 < m && i < cap) {
    const std::int64_t p = suelo(pos);
    const auto mu = static_cast<float>(pos - static_cast<double>(p));
    trabajoL_[static_cast<std::size_t>(i)] = interpolar(xl, p, mu);
    trabajoR_[static_cast<std::size_t>(i)] = interpolar(xr, p, mu);
    pos += paso;
    ++i;
  }
  const std::int64_t n = i;
  // The truncating floor above can round a position a hair below m − 2 up to it and end the block there; held
  // at −2, the next block's first read stays inside the three samples of history before its input.
  fase_ = std::max(pos - static_cast<double>(m), -2.0);

  const auto guardarHistoria = [m](const float* x, std::array<float, 3>& historia) {
    // x holds the old history in front, so its last three are the new history.
    std::copy(x + m, x + m + 3, historia.begin());
  };
  guardarHistoria(entradaL_.data(), historiaL_);
  guardarHistoria(entradaR_.data(), historiaR_);

  fundirEntrada(n);
  escribirAnillo(n);
  posEscritura_ += n;
}

// A block that lands behind the mixer's read position loses its late part,
// and the rest lands at its own time: a source that hands over its backlog
// at once, or in bursts, after a stall catches up, and stays in step with its
// picture. A stream still behind at its own pace once the reader has moved on
// keeps its stamps' pace behind it, so waiting for them to jump would leave
// the channel silent for as long as that lasts, which for a source that keeps
// its timeline continuous is for good: that stream, from this block on, is
// moved to just past the reader and the channel carries the delay. Moving the
// write position and the drift anchor together leaves the resampler's phase
// and error untouched.
void CanalAudioMezcla::seguirAlLector(std::int64_t m) {
  if (posLectura_ == noLeido) return;
  const std::int64_t holgura = posEscritura_ - posLectura_;
  if (holgura < 0) {
    // escribirAnillo drops and counts the late part of a block left in place.
    if (sigueDetras(-holgura)) recolocar(holgura);
    return;
  }
  lectorAlLlegarTarde_ = noLeido;
  if (retrasoTardio_ == 0) return;
  // Once a second of blocks has come in with lead to spare, that spare part of
  // the delay goes, and the sound is back in step with the picture it was
  // stamped against.
  holguraMinima_ = std::min(holguraMinima_, holgura - margenTardio);
  muestrasVentana_ += m;
  if (static_cast<double>(muestrasVentana_) < frecuenciaAudio) return;
  const std::int64_t devolver = std::clamp<std::int64_t>(holguraMinima_, 0, retrasoTardio_);
  if (devolver > 0) devolverRetraso(devolver);
  muestrasVentana_ = 0;
  holguraMinima_ = std::numeric_limits<std::int64_t>::max();
}

// Blocks that come late within one read are a burst and say nothing of pace.
// Once the reader has moved on, a stream that has gained on it since the last
// read that found it late is catching up (a backlog handed over in bursts
// gains a burst's worth minus a read); one that gained no more than its clock
// may drift is behind at its own pace.
bool CanalAudioMezcla::sigueDetras(std::int64_t deficit) {
  if (lectorAlLlegarTarde_ != noLeido && posLectura_ == lectorAlLlegarTarde_) return false;
  if (lectorAlLlegarTarde_ != noLeido && posLectura_ > lectorAlLlegarTarde_) {
    const auto deriva = static_cast<std::int64_t>(static_cast<double>(posLectura_ - lectorAlLlegarTarde_) *
                                                  ControlDerivaAudio::kDerivaMaxima);
    if (deficitAlLlegarTarde_ - deficit <= deriva) {
      lectorAlLlegarTarde_ = noLeido;
      return true;
    }
  }
  lectorAlLlegarTarde_ = posLectura_;
  deficitAlLlegarTarde_ = deficit;
  return false;
}

void CanalAudioMezcla::recolocar(std::int64_t holgura) {
  const std::int64_t salto = margenTardio - holgura;
  contar(muestrasTardias_, -holgura);
  posEscritura_ += salto;
  retrasoTardio_ += salto;
  deriva_.desplazar(static_cast<double>(salto));
  muestrasVentana_ = 0;
  holguraMinima_ = std::numeric_limits<std::int64_t>::max();
  // The reader has just played silence where the stream stopped; starting
  // again mid-wave would click.
  fundidoEntrada_ = 0;
}

// The delay goes inside the sound not yet read: the last muestrasFundido
// samples written are crossfaded over those `muestras` earlier and what lay
// between is dropped, so the next block goes on from the crossfade without a
// step. The window's lead keeps the whole crossfade ahead of the reader.
void CanalAudioMezcla::devolverRetraso(std::int64_t muestras) {
  const std::int64_t fin = posEscritura_ - muestras;
  anillo_.fundir(fin - muestrasFundido, posEscritura_ - muestrasFundido, pesosFundidoCanal.data(), muestrasFundido);
  anillo_.borrar(fin, muestras);
  contar(muestrasDescartadas_, muestras);
  posEscritura_ = fin;
  retrasoTardio_ -= muestras;
  deriva_.desplazar(-static_cast<double>(muestras));
}

void CanalAudioMezcla::fundirEntrada(std::int64_t n) {
  const std::int64_t cuenta = std::min(n, muestrasFundido - fundidoEntrada_);
  for (std::int64_t k = 0; k < cuenta; ++k) {
    const float peso = pesosFundidoCanal[static_cast<std::size_t>(fundidoEntrada_ + k)];
    trabajoL_[static_cast<std::size_t>(k)] *= peso;
    trabajoR_[static_cast<std::size_t>(k)] *= peso;
  }
  fundidoEntrada_ += std::max<std::int64_t>(cuenta, 0);
}

void CanalAudioMezcla::escribirAnillo(std::int64_t n) {
  if (n <= 0) return;
  if (posLectura_ == noLeido) {
    anotarSinLeer(posEscritura_, posEscritura_ + n);
    anillo_.escribir(posEscritura_, trabajoL_.data(), trabajoR_.data(), n);
    return;
  }
  std::int64_t saltadas = 0;
  if (posEscritura_ < posLectura_) {
    saltadas = std::min(posLectura_ - posEscritura_, n);
    contar(muestrasTardias_, saltadas);
  }
  const std::int64_t inicio = posEscritura_ + saltadas;
  std::int64_t cuenta = n - saltadas;
  if (cuenta <= 0) return;
  const std::int64_t limite = posLectura_ + anillo_.capacidad() - 1;
  if (inicio + cuenta > limite) {
    const std::int64_t sobran = std::min(inicio + cuenta - limite, cuenta);
    contar(muestrasDescartadas_, sobran);
    cuenta -= sobran;
  }
  if (cuenta <= 0) return;
  anillo_.escribir(inicio, trabajoL_.data() + saltadas, trabajoR_.data() + saltadas, cuenta);
}

// Called before the write, so a span given up is cleared before the new
// sound lands in its slots.
void CanalAudioMezcla::anotarSinLeer(std::int64_t inicio, std::int64_t fin) {
  const std::int64_t capacidad = anillo_.capacidad();
  const bool vacio = sinLeerHasta_ <= sinLeerDesde_;
  const std::int64_t desde = vacio ? inicio : std::min(sinLeerDesde_, inicio);
  const std::int64_t hasta = vacio ? fin : std::max(sinLeerHasta_, fin);
  if (hasta - desde <= capacidad) {
    sinLeerDesde_ = desde;
    sinLeerHasta_ = hasta;
    return;
  }
  if (!vacio && inicio >= sinLeerDesde_ && inicio <= sinLeerHasta_ && fin >= sinLeerHasta_) {
    // A stream that goes on for more than a lap overwrites its own beginning.
    sinLeerDesde_ = fin - capacidad;
    sinLeerHasta_ = fin;
    return;
  }
  // A jump further than the ring reaches: what came before cannot share the
  // ring with what comes now, and the newer stamps win, as after a re-anchor.
  if (!vacio) {
    anillo_.borrar(sinLeerDesde_, sinLeerHasta_ - sinLeerDesde_);
    contar(muestrasDescartadas_, sinLeerHasta_ - sinLeerDesde_);
  }
  sinLeerDesde_ = std::max(inicio, fin - capacidad);
  sinLeerHasta_ = fin;
}

void CanalAudioMezcla::leerCuanto(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre) {
  std::lock_guard guardia(cerrojo_);
  leerCuantoSinCerrojo(a, n, l, r, nombre);
}

void CanalAudioMezcla::leerCuantoMezcla(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre,
                                        LecturaMezcla& lectura) {
  std::lock_guard guardia(cerrojo_);
  leerCuantoSinCerrojo(a, n, l, r, nombre);
  lectura.filtros = filtros_;
  lectura.ganancia = gananciaLineal_;
}

void CanalAudioMezcla::leerCuantoSinCerrojo(std::int64_t a, std::int64_t n, float* l, float* r, std::string& nombre) {
  nombre.assign(nombre_);
  if (posLectura_ == noLeido && sinLeerHasta_ > sinLeerDesde_) {
    // What was written behind the first read would replay one lap later.
    if (sinLeerDesde_ < a) anillo_.borrar(sinLeerDesde_, std::min(sinLeerHasta_, a) - sinLeerDesde_);
    // What lies a lap or more ahead of it shares the slots read now: beyond
    // the ring's reach, so dropped and counted as any later write there is.
    const std::int64_t alcance = a + anillo_.capacidad();
    if (sinLeerHasta_ > alcance) {
      const std::int64_t desde = std::max(sinLeerDesde_, alcance);
      anillo_.borrar(desde, sinLeerHasta_ - desde);
      contar(muestrasDescartadas_, sinLeerHasta_ - desde);
    }
  }
  anillo_.leer(a, n, l, r);
  posLectura_ = a + n;
}

}  // namespace travia
