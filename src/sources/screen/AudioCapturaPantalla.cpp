#include "sources/screen/AudioCapturaPantalla.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/AnilloMuestrasAudio.h"
#include "audio/capture/ConvertidorAudioCaptura.h"
#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/clock/Hilo.h"
#include "platform/sound/FlujoCapturaSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"

namespace travia {

namespace {

constexpr double kFrecuencia = 48000;
// A stream's read that lands this close to where its previous one ended
// continues it; further off, the stream's timeline starts again there.
constexpr std::int64_t kToleranciaMuestras = 4800;
constexpr auto kMaximoPorTick = static_cast<std::int64_t>(AudioCapturaPantalla::kMaximoTrasAtasco * kFrecuencia + 0.5);

std::int64_t indiceDe(double segundos) { return static_cast<std::int64_t>(std::llround(segundos * kFrecuencia)); }

}  // namespace

// One recorded playback stream and its ring on the 48 kHz timeline.
struct Miembro {
  std::mutex mutex;
  AnilloMuestrasAudio anillo{16};
  std::int64_t desde = 0;  // written range [desde, hasta)
  std::int64_t hasta = 0;
  bool escrito = false;
  std::vector<float> l;
  std::vector<float> r;
  std::unique_ptr<plataforma::FlujoMonitorEntrada> flujo;

  void escribir(const plataforma::LecturaSonido& lectura) {
    const auto n = lectura.marcos;
    if (lectura.canales != 2 || n <= 0) return;
    std::lock_guard lock(mutex);
    l.resize(static_cast<std::size_t>(n));
    r.resize(static_cast<std::size_t>(n));
    const auto* p = static_cast<const float*>(lectura.datos);
    for (std::int64_t i = 0; i < n; ++i) {
      l[static_cast<std::size_t>(i)] = p[2 * i];
      r[static_cast<std::size_t>(i)] = p[2 * i + 1];
    }
    std::int64_t en = indiceDe(Reloj::desdeHost(lectura.hostNs));
    if (escrito && std::abs(en - hasta) <= kToleranciaMuestras) {
      en = hasta;
    } else {
      desde = en;
    }
    n > anillo.capacidad() ? void() : anillo.escribir(en, l.data(), r.data(), n);
    hasta = en + n;
    desde = std::max(desde, hasta - anillo.capacidad());
    escrito = true;
  }

  // Where its recording has got to, when it wrote anything.
  std::optional<std::int64_t> final() {
    std::lock_guard lock(mutex);
    return escrito ? std::optional(hasta) : std::nullopt;
  }

  // Adds what it holds of [inicio, inicio + n) into the sums.
  void sumar(std::int64_t inicio, std::int64_t n, float* sl, float* sr, std::vector<float>& tl,
             std::vector<float>& tr) {
    std::lock_guard lock(mutex);
    if (!escrito) return;
    const std::int64_t a = std::max(inicio, desde);
    const std::int64_t b = std::min(inicio + n, hasta);
    if (b <= a) return;
    tl.resize(static_cast<std::size_t>(b - a));
    tr.resize(static_cast<std::size_t>(b - a));
    anillo.leer(a, b - a, tl.data(), tr.data());
    for (std::int64_t i = 0; i < b - a; ++i) {
      sl[a - inicio + i] += tl[static_cast<std::size_t>(i)];
      sr[a - inicio + i] += tr[static_cast<std::size_t>(i)];
    }
  }
};

struct AudioCapturaPantalla::Estado : std::enable_shared_from_this<AudioCapturaPantalla::Estado> {
  Eleccion eleccion;
  Emitir emitir;
  Avisar avisar;
  AbrirEntrada abrir;
  std::shared_ptr<plataforma::ModeloDispositivosSonido> modelo;

  // The monitor path.
  std::unique_ptr<plataforma::FlujoCapturaSonido> monitor;
  ConvertidorAudioCaptura convertidor;
  std::vector<std::vector<float>> canales;

  // The sum path, on the queue only.
  plataforma::ColaSerie cola{"quelmara.captura.pantalla.audio"};
  plataforma::TemporizadorRepetido temporizador;
  std::uint64_t version = ~0ull;
  // Some stream's recording would not open: when to try again, and whether
  // the operator has been told.
  std::optional<double> reintento;
  bool avisado = false;
  std::map<std::uint32_t, std::shared_ptr<Miembro>> miembros;
  mutable std::mutex mutexMiembros;  // only for entradasGrabadas()
  std::optional<std::int64_t> cursor;
  double retraso = AudioCapturaPantalla::kRetraso;
  double ultimoAtraso = 0;  // when a stream last needed the present wait
  std::vector<float> tl;
  std::vector<float> tr;

  void tick();
  void reconciliar(double ahora);
  void alLeerMonitor(const plataforma::LecturaSonido& lectura);
};

void AudioCapturaPantalla::Estado::alLeerMonitor(const plataforma::LecturaSonido& lectura) {
  const auto n = static_cast<std::size_t>(lectura.marcos);
  const auto c = static_cast<std::size_t>(std::max(0, lectura.canales));
  if (c == 0 || n == 0) return;
  canales.resize(c);
  std::vector<const float*> punteros(c);
  const auto* p = static_cast<const float*>(lectura.datos);
  for (std::size_t k = 0; k < c; ++k) {
    canales[k].resize(n);
    for (std::size_t i = 0; i < n; ++i) canales[k][i] = p[i * c + k];
    punteros[k] = canales[k].data();
  }
  if (auto b = convertidor.procesar(punteros, lectura.marcos, lectura.frecuencia, Reloj::desdeHost(lectura.hostNs))) {
    emitir(*b);
  }
}

void AudioCapturaPantalla::Estado::reconciliar(double ahora) {
  const auto v = modelo->version();
  if (v == version && !(reintento && ahora >= *reintento)) return;
  version = v;
  reintento.reset();
  const pid_t propio = getpid();
  std::map<std::uint32_t, std::string> monitores;
  for (const auto& s : modelo->sumideros()) monitores[s.indice] = s.monitor;
  std::map<std::uint32_t, std::string> queridas;
  std::map<std::uint32_t, std::string> programas;
  for (const auto& e : modelo->entradasSumidero()) {
    if (eleccion.excluirPropio && e.pid && *e.pid == propio) continue;
    // The executable's name also catches the helper processes that play a
    // multi-process program's sound.
    if (!eleccion.aplicacion.empty() && e.binario != eleccion.aplicacion) continue;
    auto m = monitores.find(e.sumidero);
    if (m != monitores.end() && !m->second.empty()) {
      queridas[e.indice] = m->second;
      programas[e.indice] = e.binario.empty() ? e.aplicacion : e.binario;
    }
  }
  std::vector<std::shared_ptr<Miembro>> fuera;
  {
    std::lock_guard l(mutexMiembros);
    for (auto it = miembros.begin(); it != miembros.end();) {
      if (!queridas.contains(it->first)) {
        fuera.push_back(std::move(it->second));
        it = miembros.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& m : fuera) m->flujo.reset();
  std::optional<std::string> fallida;
  for (const auto& [indice, fuenteMonitor] : queridas) {
    if (miembros.contains(indice)) continue;
    auto m = std::make_shared<Miembro>();
    plataforma::FlujoMonitorEntrada::Opciones o;
    o.entrada = indice;
    o.monitor = fuenteMonitor;
    auto flujo = abrir(o, [crudo = m.get()](const plataforma::LecturaSonido& l) { crudo->escribir(l); });
    if (!flujo) {
      // Perhaps gone meanwhile, which the next change shows; perhaps the
      // server refused it for now, which no change would ever show.
      if (!fallida) fallida = programas[indice];
      continue;
    }
    m->flujo = std::move(*flujo);
    std::lock_guard l(mutexMiembros);
    miembros[indice] = std::move(m);
  }
  if (fallida) {
    reintento = ahora + AudioCapturaPantalla::kEsperaReintento;
    // Said again at every try: a start that succeeded meanwhile clears the
    // source's warning.
    avisado = true;
    if (avisar)
      avisar([nombre = *fallida] { return T("No se pudo grabar el sonido de «{0}». Se vuelve a intentar.", nombre); });
  } else if (avisado) {
    avisado = false;
    if (avisar) avisar({});
  }
}

void AudioCapturaPantalla::Estado::tick() {
  const double ahora = Reloj::ahora();
  reconciliar(ahora);
  // The sum runs kRetraso behind the clock where the server delivers that
  // soon; a server that buffers more makes it wait for the slowest stream
  // that is playing, so nothing arrives after its place has been summed.
  // Once every stream has come on time for kEsperaReduccion, the wait comes
  // down again, a little each tick (the sum then runs a little faster, with
  // no gap): a stream's first reads hand over what the server held before
  // (half a second on a null output), and a wait kept that long would put
  // every later block past the mixer's margin and out of the mix.
  double necesario = AudioCapturaPantalla::kRetraso;
  for (auto& [indice, m] : miembros) {
    if (auto fin = m->final()) {
      const double atraso = ahora - static_cast<double>(*fin) / kFrecuencia;
      if (atraso < 1.0) necesario = std::max(necesario, std::min(atraso + 2 * kPeriodo, 1.0));
    }
  }
  if (necesario > retraso - kPeriodo) ultimoAtraso = ahora;
  if (necesario > retraso) {
    retraso = necesario;
  } else if (ahora - ultimoAtraso > AudioCapturaPantalla::kEsperaReduccion) {
    retraso = std::max(necesario, retraso - kPeriodo / 2);
  }
  const std::int64_t objetivo = indiceDe(ahora - retraso);
  if (!cursor || objetivo - *cursor > kMaximoPorTick * 10) cursor = objetivo - indiceDe(kPeriodo);
  std::int64_t n = objetivo - *cursor;
  if (n <= 0) return;
  if (n > kMaximoPorTick) {
    *cursor = objetivo - kMaximoPorTick;
    n = kMaximoPorTick;
  }
  BloqueAudio b;
  b.l.assign(static_cast<std::size_t>(n), 0.0f);
  b.r.assign(static_cast<std::size_t>(n), 0.0f);
  b.tiempo = static_cast<double>(*cursor) / kFrecuencia;
  for (auto& [indice, m] : miembros) m->sumar(*cursor, n, b.l.data(), b.r.data(), tl, tr);
  *cursor += n;
  emitir(b);
}

std::unique_ptr<AudioCapturaPantalla> AudioCapturaPantalla::crear(Eleccion eleccion, Emitir emitir, Avisar avisar,
                                                                   AbrirEntrada abrir) {
  auto e = std::make_shared<Estado>();
  e->eleccion = std::move(eleccion);
  e->emitir = std::move(emitir);
  e->avisar = std::move(avisar);
  e->abrir = abrir ? std::move(abrir) : AbrirEntrada(&plataforma::FlujoMonitorEntrada::abrir);
  e->modelo = plataforma::ModeloDispositivosSonido::compartido();
  if (!e->modelo->conectado()) return nullptr;
  std::unique_ptr<AudioCapturaPantalla> a(new AudioCapturaPantalla());
  if (e->eleccion.monitorCompleto) {
    auto nombre = e->modelo->monitorPredeterminado();
    if (!nombre) return nullptr;
    plataforma::FlujoCapturaSonido::Opciones o;
    o.etiqueta = "quelmara.captura.pantalla.monitor";
    o.dispositivo = *nombre;
    auto flujo = plataforma::FlujoCapturaSonido::abrir(
        o, [crudo = e.get()](const plataforma::LecturaSonido& l) { crudo->alLeerMonitor(l); });
    if (!flujo) return nullptr;
    e->monitor = std::move(*flujo);
  } else {
    // The sum hands the streams' sound on as the clock moves: on a busy machine
    // a queue of ordinary priority is held back past kMaximoTrasAtasco while
    // the streams' own real-time threads go on recording, and the sound of the
    // span it then skips is lost.
    e->cola.async([] { (void)plataforma::intentarTiempoReal(); });
    std::weak_ptr<Estado> debil = e;
    e->temporizador = e->cola.repetirCada(kPeriodo, [debil] {
      if (auto yo = debil.lock()) yo->tick();
    });
  }
  a->estado_ = std::move(e);
  return a;
}

AudioCapturaPantalla::~AudioCapturaPantalla() {
  if (!estado_) return;
  // The monitor's reads stop when its stream does; the sum stops with its
  // queue, after which the members' streams go.
  estado_->monitor.reset();
  estado_->cola.detener();
  std::lock_guard l(estado_->mutexMiembros);
  for (auto& [indice, m] : estado_->miembros) m->flujo.reset();
}

bool AudioCapturaPantalla::reproduce(const std::string& aplicacion) {
  auto modelo = plataforma::ModeloDispositivosSonido::compartido();
  if (!modelo->conectado()) return false;
  const auto entradas = modelo->entradasSumidero();
  return std::any_of(entradas.begin(), entradas.end(), [&](const auto& e) { return e.binario == aplicacion; });
}

std::size_t AudioCapturaPantalla::entradasGrabadas() const {
  if (!estado_) return 0;
  std::lock_guard l(estado_->mutexMiembros);
  return estado_->miembros.size();
}

}  // namespace travia
