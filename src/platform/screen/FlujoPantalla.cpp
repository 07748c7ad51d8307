/*
 * Runs a screen, window or application capture on a thread of its own and hands each result to a
 * callback. The connection is opened in the caller's thread, so failures there are returned
 * directly; after that the worker alone uses it and closes it. Each tick takes over a pending
 * configuration, drains the X events, and then delivers a new picture or a notice that nothing
 * changed. Damage, structure changes and new configuration set one dirty flag, which a capture
 * clears. Other threads influence the running worker through the stop flag, the interruptible wait
 * and the pending configuration under the mutex.
 */
#include "platform/screen/FlujoPantalla.h"

#include <xcb/damage.h>
#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clock/Hilo.h"
#include "platform/clock/RelojHost.h"
#include "platform/screen/ConexionX.h"
#include "platform/screen/EscenaVentanasX.h"
#include "platform/screen/MemoriaCompartidaX.h"
#include "platform/screen/PixelesX.h"
#include "platform/screen/RenderX.h"
#include "platform/video/PoolBuffers.h"

namespace travia::plataforma {

struct FlujoPantalla::Estado {
  FiltroContenido filtro;
  ConfiguracionCaptura config;
  AlFotograma alFotograma;
  AlDetenerse alDetenerse;

  std::mutex mutex;
  // Holds only the latest update: two that arrive between ticks collapse into the second.
  std::optional<ConfiguracionCaptura> pendiente;
  // Set by detener() and not cleared again, so one object serves for one run.
  std::atomic<bool> parar{false};
  EsperaInterrumpible espera;
  std::thread hilo;
  std::thread::id idHilo;

  // Everything below belongs to the stream's thread once it runs.
  std::unique_ptr<x11::ConexionX> x;
  std::shared_ptr<x11::PoolSHM> poolSHM;
  std::shared_ptr<PoolBuffers> pool;
  std::unique_ptr<x11::SegmentoSHM> temporal;
  // Refers to *x and uses it when destroyed. Being declared after x, it is also destroyed before
  // it.
  std::unique_ptr<x11::EscenaVentanasX> escena;
  std::unique_ptr<x11::CopiaOpacaX> copiaOpaca;
  xcb_damage_damage_t damageRaiz = 0;
  x11::VentanaNombrada ventana;
  // Starts true so that the first tick captures without waiting for a change.
  bool sucio = true;
  x11::CursorX cursor;
  int cursorX = -1;
  int cursorY = -1;
  std::uint32_t cursorSerie = 0;

  std::expected<void, ErrorPantalla> abrir();
  void bucle();
  // False when the stream ends by itself, with the reason in `error`.
  bool atenderEventos(ErrorPantalla& error);
  void fotograma();
  bool cursorMovido();
  void entregarInactivo(double t);
  void capturarPantalla(double t);
  void capturarVentana(double t);
  void capturarAplicaciones(double t);
  std::shared_ptr<BufferPixeles> bufferCopia(int w, int h);
  bool esPropia(const x11::VentanaNombrada& v) const;
};

namespace {

// The interval is valor/escala seconds: 1/30 gives about 33.3 ms, and 1/240 is held at 1/120,
// about 8.3 ms. A zero or negative part means 60 frames per second, which also avoids dividing by
// zero.
std::uint64_t intervaloNs(const ConfiguracionCaptura& c) {
  // 120 frames per second at most, one per hour at least.
  if (c.intervaloEscala <= 0 || c.intervaloValor <= 0) return 1'000'000'000ull / 60;
  const double s = static_cast<double>(c.intervaloValor) / static_cast<double>(c.intervaloEscala);
  return nsDesdeSegundos(std::clamp(s, 1.0 / 120.0, 3600.0));
}

}  // namespace

// Only stores the arguments; the X server is not contacted until iniciar().
std::shared_ptr<FlujoPantalla> FlujoPantalla::crear(FiltroContenido filtro, ConfiguracionCaptura configuracion,
                                                    AlFotograma alFotograma, AlDetenerse alDetenerse) {
  auto e = std::make_unique<Estado>();
  e->filtro = std::move(filtro);
  e->config = configuracion;
  e->alFotograma = std::move(alFotograma);
  e->alDetenerse = std::move(alDetenerse);
  return std::shared_ptr<FlujoPantalla>(new FlujoPantalla(std::move(e)));
}

FlujoPantalla::FlujoPantalla(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}

FlujoPantalla::~FlujoPantalla() { detener(); }

// A call while the worker has not been joined, or in the empty mode, succeeds without doing
// anything. An opening error is returned here and does not reach alDetenerse.
std::expected<void, ErrorPantalla> FlujoPantalla::iniciar() {
  Estado& e = *estado_;
  if (e.hilo.joinable() || e.filtro.modo == ModoFlujoPantalla::vacio) return {};
  if (auto r = e.abrir(); !r) {
    // The scene goes first because its destructor still talks through the connection.
    e.escena.reset();
    e.x.reset();
    return r;
  }
  try {
    e.hilo = std::thread([&e] { e.bucle(); });
  } catch (const std::system_error&) {
    return std::unexpected(ErrorPantalla::sinRecursos);
  }
  return {};
}

// The flag is set before the wait is interrupted, so the woken loop sees it. From another thread
// this returns once the worker has ended, and no callback runs afterwards. Called inside a
// callback it cannot join its own thread, so the loop ends after that callback returns.
void FlujoPantalla::detener() {
  Estado& e = *estado_;
  e.parar = true;
  e.espera.interrumpir();
  if (e.hilo.joinable() && std::this_thread::get_id() != e.hilo.get_id()) e.hilo.join();
}

// Takes effect at the start of the next tick. The wait is not interrupted, so this can take up to
// one interval.
void FlujoPantalla::actualizarConfiguracion(const ConfiguracionCaptura& configuracion) {
  std::lock_guard l(estado_->mutex);
  estado_->pendiente = configuracion;
}

// Checks the extensions the mode needs, settles the region and subscribes to events, all before
// the worker exists. Composite is required for windows, applications and a screen with excluded
// processes; a plain screen does without it.
std::expected<void, ErrorPantalla> FlujoPantalla::Estado::abrir() {
  auto conexion = x11::ConexionX::abrir();
  if (!conexion) return std::unexpected(conexion.error());
  x = std::move(*conexion);
  if (!x->shm()) return std::unexpected(ErrorPantalla::sinMemoriaCompartida);
  xcb_connection_t* c = x->c();
  const bool exclusion = filtro.modo == ModoFlujoPantalla::pantalla && !filtro.procesosExcluidos.empty();
  if ((filtro.modo != ModoFlujoPantalla::pantalla || exclusion) && !x->composite()) {
    return std::unexpected(ErrorPantalla::sinComposite);
  }
  if (filtro.modo == ModoFlujoPantalla::ventana) {
    ventana.id = filtro.ventana;
    const std::uint32_t eventos = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The checked request also tests that the window still exists. The mask brings its resize,
    // map, unmap, reparent and destroy events.
    x11::Respuesta<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, ventana.id, XCB_CW_EVENT_MASK, &eventos)));
    if (error) return std::unexpected(ErrorPantalla::ventanaDesaparecida);
    x11::nombrarVentana(*x, ventana);  // an unmapped window is named once it maps
    return {};
  }
  // Monitor rectangle clipped to the root, so a stale one cannot make the
  // server refuse every grab.
  filtro.ancho = std::min(filtro.ancho, x->anchoRaiz() - filtro.x);
  filtro.alto = std::min(filtro.alto, x->altoRaiz() - filtro.y);
  if (filtro.x < 0 || filtro.y < 0 || filtro.ancho <= 0 || filtro.alto <= 0) {
    filtro.x = filtro.y = 0;
    filtro.ancho = x->anchoRaiz();
    filtro.alto = x->altoRaiz();
  }
  if (filtro.modo == ModoFlujoPantalla::aplicacion || exclusion) {
    // Reports when root children are created, destroyed, moved, mapped or restacked, which is what
    // makes the scene's list stale.
    const std::uint32_t eventos = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, x->raiz(), XCB_CW_EVENT_MASK, &eventos);
    escena = std::make_unique<x11::EscenaVentanasX>(*x);
  }
  if (filtro.modo == ModoFlujoPantalla::pantalla) copiaOpaca = x11::CopiaOpacaX::crear(*x, filtro.ancho, filtro.alto);
  if (x->damage()) {
    damageRaiz = xcb_generate_id(c);
    xcb_damage_create(c, damageRaiz, x->raiz(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  }
  x->sincronizar();
  return {};
}

// Empties the queue without blocking, so a burst of events costs at most one capture in this tick.
bool FlujoPantalla::Estado::atenderEventos(ErrorPantalla& error) {
  xcb_connection_t* c = x->c();
  while (x11::Respuesta<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
    // The top bit marks events sent by another client; it is masked so that they match the same
    // types.
    const std::uint8_t tipo = ev->response_type & 0x7F;
    if (x->damage() && tipo == x->primerEventoDamage() + XCB_DAMAGE_NOTIFY) {
      sucio = true;
      continue;
    }
    if (filtro.modo == ModoFlujoPantalla::ventana) {
      if (tipo == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(ev.get())->window == ventana.id) {
        error = ErrorPantalla::ventanaDesaparecida;
        return false;
      }
      if (tipo == XCB_CONFIGURE_NOTIFY || tipo == XCB_MAP_NOTIFY || tipo == XCB_UNMAP_NOTIFY ||
          tipo == XCB_REPARENT_NOTIFY) {
        // A resized window has new backing storage; the old pixmap shows the old one.
        x11::nombrarVentana(*x, ventana);
        sucio = true;
      }
      continue;
    }
    if (escena && (tipo == XCB_CONFIGURE_NOTIFY || tipo == XCB_MAP_NOTIFY || tipo == XCB_UNMAP_NOTIFY ||
                   tipo == XCB_DESTROY_NOTIFY || tipo == XCB_CREATE_NOTIFY || tipo == XCB_REPARENT_NOTIFY ||
                   tipo == XCB_CIRCULATE_NOTIFY)) {
      // Only marks the list; however many events arrive, it is reread once, when next asked for.
      escena->invalidar();
      sucio = true;
    }
  }
  // Polling returns null both for an empty queue and for a broken connection, so the two are told
  // apart here.
  if (x->rota()) {
    error = ErrorPantalla::conexionPerdida;
    return false;
  }
  return true;
}

void FlujoPantalla::Estado::bucle() {
  nombrarHiloActual("quelmara.captura.pantalla");
  std::uint64_t siguiente = ahoraNs();
  while (!parar.load()) {
    {
      std::lock_guard l(mutex);
      if (pendiente) {
        config = *pendiente;
        pendiente.reset();
        // Makes a new size or cursor setting show even when nothing on the screen has changed.
        sucio = true;
      }
    }
    ErrorPantalla error{};
    if (!atenderEventos(error)) {
      // Called only when the stream ends by itself; a stop already requested by the owner is not
      // reported.
      if (!parar.load() && alDetenerse) alDetenerse(error);
      break;
    }
    fotograma();
    const std::uint64_t paso = intervaloNs(config);
    // Advances from the planned time, not from the end of the capture. At 60 frames per second a
    // capture of 5 ms is followed by a wait of about 11.7 ms, so the rate holds.
    siguiente += paso;
    const std::uint64_t ahora = ahoraNs();
    // A late frame is not caught up with a burst: the grid restarts from now.
    if (siguiente < ahora) siguiente = ahora;
    espera.esperarHasta(siguiente);
  }
  // Frames still held elsewhere keep their memory; the pools let them go.
  escena.reset();
  copiaOpaca.reset();
  if (filtro.modo == ModoFlujoPantalla::ventana) x11::soltarVentana(*x, ventana);
  poolSHM.reset();
  pool.reset();
  temporal.reset();
  x.reset();
}

// Also refreshes the cursor that the captures draw later. With the cursor switched off the server
// is not asked, and movement does not cause a frame.
bool FlujoPantalla::Estado::cursorMovido() {
  if (!config.cursor || !x11::leerCursor(*x, cursor)) return false;
  const bool movido = cursor.x != cursorX || cursor.y != cursorY || cursor.serie != cursorSerie;
  cursorX = cursor.x;
  cursorY = cursor.y;
  cursorSerie = cursor.serie;
  return movido;
}

// Carries no picture, only the time and the state, so the receiver knows the stream is alive.
void FlujoPantalla::Estado::entregarInactivo(double t) {
  FotogramaPantalla f;
  f.tiempo = t;
  f.estado = EstadoFotograma::inactivo;
  if (!parar.load()) alFotograma(f);
}

void FlujoPantalla::Estado::fotograma() {
  const double t = segundosDesdeNs(static_cast<std::int64_t>(ahoraNs()));
  // Read ahead of the dirty test, not inside it: a short-circuited call would leave an old cursor
  // position to be drawn.
  const bool movido = cursorMovido();
  // Without Damage every tick counts as a change.
  if (!sucio && !movido && x->damage()) return entregarInactivo(t);
  switch (filtro.modo) {
    case ModoFlujoPantalla::pantalla: return capturarPantalla(t);
    case ModoFlujoPantalla::ventana: return capturarVentana(t);
    case ModoFlujoPantalla::aplicacion: return capturarAplicaciones(t);
    case ModoFlujoPantalla::vacio: return;
  }
}

std::shared_ptr<BufferPixeles> FlujoPantalla::Estado::bufferCopia(int w, int h) {
  // A new size replaces the pool. The queue depth is passed on each request and raised to at least
  // one.
  if (!pool || pool->ancho() != w || pool->alto() != h) pool = PoolBuffers::crear(w, h, FormatoPixel::bgra, 2);
  return pool ? pool->sacar(std::max(1, config.profundidadCola)) : nullptr;
}

// A window whose pid is unknown has 0 here, so it counts as foreign unless 0 is in the list.
bool FlujoPantalla::Estado::esPropia(const x11::VentanaNombrada& v) const {
  return std::find(filtro.procesosExcluidos.begin(), filtro.procesosExcluidos.end(), v.pid) !=
         filtro.procesosExcluidos.end();
}

void FlujoPantalla::Estado::capturarPantalla(double t) {
  xcb_connection_t* c = x->c();
  const int w = filtro.ancho;
  const int h = filtro.alto;
  // Rows the X server writes are 4·w bytes apart; when that keeps them on the
  // buffers' alignment the grab lands straight in the frame, else it goes
  // through a scratch segment and one copy.
  const bool directo = (static_cast<std::size_t>(w) * 4) % BufferPixeles::kAlineacion == 0;
  std::shared_ptr<BufferPixeles> buffer;
  const x11::SegmentoSHM* segmento = nullptr;
  if (directo) {
    if (!poolSHM) poolSHM = x11::PoolSHM::crear(w, h, std::max(1, config.profundidadCola));
    auto p = poolSHM->sacar(*x);
    buffer = std::move(p.buffer);
    segmento = p.segmento;
  } else {
    buffer = bufferCopia(w, h);
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (!temporal || temporal->bytes() < bytes) temporal = x11::SegmentoSHM::crear(*x, bytes);
    segmento = temporal.get();
  }
  if (!buffer || segmento == nullptr) return;  // every frame is still held downstream: skip this one
  // Subtracted before the grab. Drawing that lands during the grab then raises a new event and is
  // caught by the next tick; subtracting afterwards would lose it.
  if (damageRaiz != 0) xcb_damage_subtract(c, damageRaiz, XCB_NONE, XCB_NONE);
  sucio = false;
  // With RENDER the server fills the alpha channel as it copies the screen
  // into a 32-bit pixmap, and the grab reads that pixmap: no pass over the
  // pixels here. Without it the grab reads the root and the alpha bytes are
  // set below.
  xcb_drawable_t origen = x->raiz();
  int ox = filtro.x;
  int oy = filtro.y;
  if (copiaOpaca) {
    copiaOpaca->copiar(filtro.x, filtro.y);
    origen = copiaOpaca->pixmap();
    // The copy holds just the captured region, so the grab starts at its corner and not at the
    // region's root position.
    ox = oy = 0;
  }
  x11::Respuesta<xcb_shm_get_image_reply_t> r(
      xcb_shm_get_image_reply(c,
                              xcb_shm_get_image(c, origen, static_cast<std::int16_t>(ox), static_cast<std::int16_t>(oy),
                                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, segmento->seg(), 0),
                              nullptr));
  if (!r) return;
  x11::VistaBGRA vista{buffer->plano(0), buffer->paso(0), w, h};
  // On the direct path the segment is the frame's own memory, so the pixels are already in place.
  if (!directo) x11::copiarBloque(segmento->datos(), static_cast<std::size_t>(w) * 4, vista, 0, 0, w, h, false);
  if (!copiaOpaca) x11::forzarOpaco(vista);
  if (escena) {
    // Our own windows are painted over with what lies beneath them.
    for (const auto& v : escena->ventanas()) {
      if (!v.visible || !esPropia(v)) continue;
      // Black goes in first, so spots where no other window lies do not keep the excluded window's
      // pixels. Positions are relative to the region: with the region at x 1280, a window at 1400
      // is painted at 120.
      x11::rellenar(vista, v.x - filtro.x, v.y - filtro.y, v.ancho, v.alto, 0xFF000000u);
      // Redraws all other windows within this rectangle, including those above it, so stacking
      // stays right. It walks the list being iterated, which stays valid because the scene is
      // invalidated only while events are handled.
      escena->componer(vista, filtro.x, filtro.y, v.x, v.y, v.ancho, v.alto,
                       [this](const x11::VentanaNombrada& o) { return !esPropia(o); });
    }
  }
  // Drawn last so that no repainted window covers it.
  if (config.cursor) x11::dibujarCursor(vista, cursor, filtro.x, filtro.y);
  FotogramaPantalla f;
  f.buffer = std::move(buffer);
  f.tiempo = t;
  f.contenidoAncho = w;
  f.contenidoAlto = h;
  // A stop requested during the grab drops the finished frame.
  if (parar.load()) return;
  alFotograma(f);
}

void FlujoPantalla::Estado::capturarVentana(double t) {
  if (!ventana.visible || (ventana.pixmap == 0 && !x11::nombrarVentana(*x, ventana))) return entregarInactivo(t);
  // A configured size wins over the window's own, and neither side goes below 2, so a 1 by 1
  // window gives a 2 by 2 frame.
  const int W = std::max(2, config.ancho > 0 ? config.ancho : ventana.ancho);
  const int H = std::max(2, config.alto > 0 ? config.alto : ventana.alto);
  auto buffer = bufferCopia(W, H);
  if (!buffer) return;
  if (ventana.damage != 0) xcb_damage_subtract(x->c(), ventana.damage, XCB_NONE, XCB_NONE);
  sucio = false;
  if (!x11::leerVentana(*x, ventana, temporal)) {
    sucio = true;  // a stale pixmap: the configure notice that renames it is on its way
    return;
  }
  x11::VistaBGRA vista{buffer->plano(0), buffer->paso(0), W, H};
  const std::size_t paso = static_cast<std::size_t>(ventana.ancho) * 4;
  // The smaller ratio keeps the proportions, and 1.0 prevents enlarging. A 1600 by 1200 window in
  // an 800 by 800 frame has ratios 0.5 and 0.67, so it is halved to 800 by 600.
  const double factor = std::min({1.0, static_cast<double>(W) / ventana.ancho, static_cast<double>(H) / ventana.alto});
  int wc = std::min(W, ventana.ancho);
  int hc = std::min(H, ventana.alto);
  if (factor < 1.0) {
    x11::reducir(temporal->datos(), paso, ventana.ancho, ventana.alto, vista, factor, wc, hc);
  } else {
    x11::copiarBloque(temporal->datos(), paso, vista, 0, 0, wc, hc, false);
  }
  // What the content does not cover is transparent.
  x11::rellenar(vista, wc, 0, W - wc, H, 0);
  x11::rellenar(vista, 0, hc, wc, H - hc, 0);
  if (config.cursor) {
    // Works on a copy so the root position survives. With the window at x 100 and a factor of 0.5,
    // a cursor at 500 is drawn at 200; only its position is scaled, not its image.
    x11::CursorX escalado = cursor;
    escalado.x = static_cast<int>(std::lround((cursor.x - ventana.x) * factor));
    escalado.y = static_cast<int>(std::lround((cursor.y - ventana.y) * factor));
    x11::dibujarCursor(vista, escalado, 0, 0);
  }
  FotogramaPantalla f;
  f.buffer = std::move(buffer);
  // Opaque only when the content fills the whole frame and the window has no alpha channel of its
  // own.
  f.opaco = wc == W && hc == H && ventana.profundidad != 32;
  f.tiempo = t;
  f.contenidoAncho = ventana.ancho;
  f.contenidoAlto = ventana.alto;
  f.escalaContenido = factor;
  if (parar.load()) return;
  alFotograma(f);
}

void FlujoPantalla::Estado::capturarAplicaciones(double t) {
  const int w = filtro.ancho;
  const int h = filtro.alto;
  auto buffer = bufferCopia(w, h);
  if (!buffer) return;
  if (damageRaiz != 0) xcb_damage_subtract(x->c(), damageRaiz, XCB_NONE, XCB_NONE);
  // Root and window damage are both subtracted so that each can report again. Asking for the list
  // here also rereads it if stale, before anything is drawn.
  for (auto& v : escena->ventanas()) {
    if (v.damage != 0) xcb_damage_subtract(x->c(), v.damage, XCB_NONE, XCB_NONE);
  }
  sucio = false;
  x11::VistaBGRA vista{buffer->plano(0), buffer->paso(0), w, h};
  // Whatever the chosen applications do not cover stays opaque black.
  x11::rellenar(vista, 0, 0, w, h, 0xFF000000u);
  // Matches by executable name rather than pid, so several processes of one program and windows
  // opened later are included. A window whose owner is unknown is left out.
  escena->componer(vista, filtro.x, filtro.y, filtro.x, filtro.y, w, h, [this](const x11::VentanaNombrada& v) {
    return !v.aplicacion.empty() &&
           std::find(filtro.aplicaciones.begin(), filtro.aplicaciones.end(), v.aplicacion) != filtro.aplicaciones.end();
  });
  if (config.cursor) x11::dibujarCursor(vista, cursor, filtro.x, filtro.y);
  FotogramaPantalla f;
  f.buffer = std::move(buffer);
  f.tiempo = t;
  f.contenidoAncho = w;
  f.contenidoAlto = h;
  if (parar.load()) return;
  alFotograma(f);
}

}  // namespace travia::plataforma
