/*
 * Turns the stored settings into a running capture from the X server, with sound if asked for, and
 * publishes its frames. A start takes a new generation number on the calling thread, then does the
 * slow work on cola_: list what can be captured, build filter and configuration, open the stream
 * and sound, and record both if the number still holds. Frames then go from the stream's thread
 * through alFotograma(), which crops and publishes them, while sound blocks go straight to
 * emitirAudio(). mutex_ covers the recorded stream, sound and sizes; mutexEntrega_ covers
 * publication and is taken before mutex_ when both are needed.
 */
#include "sources/screen/FuenteCapturaPantalla.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/queues/ColaPrincipal.h"
#include "sources/CatalogoFuentes.h"
#include "sources/PermisosCaptura.h"

namespace travia {

using plataforma::ContenidoCompartible;
using plataforma::FlujoPantalla;
using plataforma::FotogramaPantalla;
using plataforma::VentanaCompartible;

namespace {

// Settings whose change does not restart a running capture: crops are read
// for every frame, the list flags only shape the lists, and the window's
// application and title matter at the next start only.
const std::set<std::string, std::less<>> kSinReinicio{"recorte_izquierda", "recorte_arriba",         "recorte_derecha",
                                                      "recorte_abajo",     "mostrar_nombres_vacios", "mostrar_ocultas",
                                                      "ventana_app",       "ventana_titulo"};

// A failure that carries only text, with no stream error. The text is a callable, so its wording
// is produced when it is asked for.
FalloCapturaPantalla mensaje(Redaccion texto) { return {std::nullopt, std::move(texto)}; }

// NaN, infinities and negative numbers become 0: -5 gives 0, 12.5 stays 12.5. The crop arithmetic
// relies on this to never enlarge a picture.
double noNegativo(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

}  // namespace

// When modoFijo is given, modo() ignores the "tipo" setting for the object's whole life. Nothing
// is captured until iniciar().
FuenteCapturaPantalla::FuenteCapturaPantalla(std::string tipo, std::optional<ModoCapturaPantalla> modoFijo,
                                             const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes), modoFijo_(modoFijo) {}

FuenteCapturaPantalla::~FuenteCapturaPantalla() {
  std::shared_ptr<FlujoPantalla> f;
  std::unique_ptr<AudioCapturaPantalla> a;
  {
    // The members are moved out under the lock and stopped outside it, because detener() joins the
    // stream's thread and a frame on that thread may be waiting for mutex_.
    std::lock_guard l(mutex_);
    f = std::move(flujo_);
    a = std::move(audio_);
  }
  if (f) f->detener();
  a.reset();
  // Last, after the stream and the sound have been let go.
  cola_.detener();
}

ModoCapturaPantalla FuenteCapturaPantalla::modo() const {
  if (modoFijo_) return *modoFijo_;
  // Text that matches no mode counts as pantalla, so a damaged "tipo" still gives a usable mode.
  return desdeTexto<ModoCapturaPantalla>(textoCaptura(ajustes(), "tipo", "pantalla"))
      .value_or(ModoCapturaPantalla::pantalla);
}

bool FuenteCapturaPantalla::tieneAudio() const {
  // The audio-only modes have sound whatever "capturar_audio" says. prepararFiltro() uses the same
  // condition to decide whether to open sound, so the two must change together.
  return soloAudio(modo()) || boolCaptura(ajustes(), "capturar_audio", false);
}

bool FuenteCapturaPantalla::tieneFlujo() const {
  std::lock_guard l(mutex_);
  // The delayed restart in alDetenerse() asks this to see whether another start has already
  // recorded a stream.
  return flujo_ != nullptr;
}

std::size_t FuenteCapturaPantalla::entradasAudio() const {
  std::lock_guard l(mutex_);
  return audio_ ? audio_->entradasGrabadas() : 0;
}

FuenteCapturaPantalla::Recortes FuenteCapturaPantalla::recortes() const {
  // One copy of the settings serves all four sides, so a change made meanwhile cannot mix old and
  // new crops in one frame.
  const auto a = ajustes();
  return {noNegativo(numeroCaptura(a, "recorte_izquierda")), noNegativo(numeroCaptura(a, "recorte_arriba")),
          noNegativo(numeroCaptura(a, "recorte_derecha")), noNegativo(numeroCaptura(a, "recorte_abajo"))};
}

void FuenteCapturaPantalla::iniciar() {
  // The base call comes first because the set-up queued by arrancar() drops its stream unless
  // activa() holds.
  FuenteCapturaBase::iniciar();
  arrancar();
}

void FuenteCapturaPantalla::detener() {
  FuenteCapturaBase::detener();
  parar();
}

void FuenteCapturaPantalla::reiniciarCaptura() {
  // An inactive source stays stopped. For an active one the generation moves by two, once in each
  // call.
  if (!activa()) return;
  parar();
  arrancar();
}

void FuenteCapturaPantalla::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  // The source is storing the identity of the window it has just found. "ventana" is not in
  // kSinReinicio, so without this test a new id would restart the capture being set up.
  if (cambiandoSinReiniciar_.load()) return;
  const auto actuales = ajustes();
  std::set<std::string> claves;
  // Keys of both dictionaries are gathered so that a setting added or removed counts as changed
  // too. Changing "fps" from 60 to 30 restarts the capture; changing "recorte_arriba" from 0 to 10
  // does not.
  for (const auto& [k, v] : anteriores) claves.insert(k);
  for (const auto& [k, v] : actuales) claves.insert(k);
  bool reiniciar = false;
  for (const auto& k : claves) {
    auto a = anteriores.find(k);
    auto b = actuales.find(k);
    const bool cambiada = a == anteriores.end() || b == actuales.end() || !(a->second == b->second);
    if (cambiada && !kSinReinicio.contains(k)) reiniciar = true;
  }
  if (reiniciar && activa()) {
    parar();
    arrancar();
  }
}

void FuenteCapturaPantalla::arrancar() {
  // Taken before the permission check, so even a refused start cancels set-ups still waiting in
  // the queue.
  const std::uint64_t g = ++generacion_;
  // The audio-only modes need the sound server, not the X display.
  const PermisoCaptura permiso = soloAudio(modo()) ? PermisoCaptura::microfono : PermisoCaptura::pantalla;
  if (PermisosCaptura::estado(permiso) != EstadoPermisoCaptura::concedido) {
    establecerAviso([permiso] { return PermisosCaptura::aviso(permiso); });
    return;
  }
  // Held weakly, so a queued set-up does not keep a discarded source alive; once running, the job
  // locks it until it finishes.
  std::weak_ptr<FuenteCapturaPantalla> debil = std::static_pointer_cast<FuenteCapturaPantalla>(shared_from_this());
  cola_.async([debil, g] {
    auto yo = debil.lock();
    if (!yo) return;
    auto fallar = [&](const FalloCapturaPantalla& fallo) {
      // A superseded start leaves no trace.
      if (yo->generacion_.load() == g) yo->establecerAviso(ListasCaptura::avisoErrorCaptura(fallo));
    };
    const ModoCapturaPantalla m = yo->modo();
    // In window mode the full list is always requested, so that the chosen window can be found
    // even when it is not on screen.
    const bool soloEnPantalla =
        !boolCaptura(yo->ajustes(), "mostrar_ocultas", false) && m != ModoCapturaPantalla::ventana;
    auto contenido = ListasCaptura::contenidoCompartible(soloEnPantalla);
    if (!contenido && soloAudio(m)) {
      // Sound alone needs no display: one made-up monitor stands in.
      contenido = plataforma::ContenidoCompartible{};
      // prepararFiltro() refuses a list without monitors, so the audio modes need this entry to
      // get past it.
      contenido->pantallas.push_back({"", "", 0, 0, 2, 2, true});
    }
    if (!contenido) return fallar(contenido.error());
    auto prep = yo->prepararFiltro(*contenido);
    if (!prep) return fallar(prep.error());
    // Listing can take a while, so a start cancelled meanwhile ends here before opening a stream.
    // The check under the lock further down is still needed for a stop that comes later.
    if (yo->generacion_.load() != g || !yo->activa()) return;

    // The stream's callbacks know it only weakly, through this cell, filled
    // before its thread starts.
    auto celda = std::make_shared<std::weak_ptr<FlujoPantalla>>();
    auto flujo = FlujoPantalla::crear(
        prep->filtro, prep->configuracion,
        [debil, celda, g](const FotogramaPantalla& f) {
          auto fuente = debil.lock();
          // The locked pointer keeps the stream alive during the call and is what alFotograma()
          // compares with the recorded one.
          auto propio = celda->lock();
          if (fuente && propio) fuente->alFotograma(propio, g, f);
        },
        [debil, celda](plataforma::ErrorPantalla e) {
          auto fuente = debil.lock();
          auto propio = celda->lock();
          if (fuente && propio) fuente->alDetenerse(propio, e);
        });
    *celda = flujo;
    if (auto r = flujo->iniciar(); !r) return fallar({r.error(), {}});
    std::unique_ptr<AudioCapturaPantalla> audio;
    if (prep->audio) {
      // The sound's warnings come from its queue, one after another; the
      // last one given is kept so that only it is cleared.
      auto dado = std::make_shared<Redaccion>();
      audio = AudioCapturaPantalla::crear(
          *prep->audio,
          [debil, g](const BloqueAudio& b) {
            auto fuente = debil.lock();
            // Blocks of an earlier start are dropped, as its generation no longer matches.
            if (fuente && fuente->generacion_.load() == g) fuente->emitirAudio(b);
          },
          [debil, g, dado](Redaccion aviso) {
            auto fuente = debil.lock();
            if (!fuente || fuente->generacion_.load() != g) return;
            // An empty callable means the trouble is over. A different warning set since then is
            // left in place.
            if (aviso) {
              *dado = aviso;
              fuente->establecerAviso(std::move(aviso));
            } else if (*dado && fuente->aviso() == (*dado)()) {
              // Both written now, in one language, so the same warning reads the same.
              fuente->establecerAviso(std::nullopt);
            }
          });
      // Sound that was asked for but cannot be opened fails the whole start, even in the picture
      // modes.
      if (!audio) return fallar(mensaje([] { return PermisosCaptura::aviso(PermisoCaptura::microfono); }));
    }
    bool tomado = false;
    {
      std::lock_guard l(yo->mutex_);
      // Checked and recorded under the lock parar() takes to move the
      // generation on, so a stop cannot slip in between.
      if (yo->generacion_.load() == g && yo->activa()) {
        yo->flujo_ = flujo;
        yo->audio_ = std::move(audio);
        yo->configuracionActual_ = prep->configuracion;
        tomado = true;
      }
    }
    // Done outside the lock, since detener() waits for a thread that may itself want mutex_. The
    // sound is still held locally here, because it is moved only when the start is accepted.
    if (!tomado) {
      audio.reset();
      return flujo->detener();
    }
    // Removes the warning an earlier failed start may have left.
    yo->establecerAviso(std::nullopt);
  });
}

// Takes stream and sound out under mutex_ and stops them after releasing it, since the frames
// being waited for lock mutex_ themselves. With nothing recorded it still moves the generation on,
// which cancels a set-up that is queued or under way. mutexEntrega_ must not be held during the
// join, because alFotograma() needs it to finish.
void FuenteCapturaPantalla::parar() {
  std::shared_ptr<FlujoPantalla> viejo;
  std::unique_ptr<AudioCapturaPantalla> audio;
  {
    std::lock_guard l(mutex_);
    ++generacion_;
    viejo = std::move(flujo_);
    flujo_.reset();
    audio = std::move(audio_);
    configuracionActual_.reset();
  }
  // Joins the stream's thread: no frame of it is published after this.
  if (viejo) viejo->detener();
  audio.reset();
  // A frame that passed the generation check just before the stop is still
  // being published; wait for it so nothing lands after we return.
  std::lock_guard l(mutexEntrega_);
}

// Builds everything a start needs, or returns the failure to show. It also has effects of its own:
// it records the configured size, sets the source's published size and, in window mode, may queue
// an update of the stored window identity.
std::expected<FuenteCapturaPantalla::Preparacion, FalloCapturaPantalla> FuenteCapturaPantalla::prepararFiltro(
    const ContenidoCompartible& contenido) {
  const ModoCapturaPantalla m = modo();
  const auto a = ajustes();
  if (contenido.pantallas.empty())
    return std::unexpected(mensaje([] { return T("No se encontró ninguna pantalla para capturar."); }));
  const std::uint32_t id = ListasCaptura::idPantalla(contenido, textoCaptura(a, "pantalla"));
  // An index outside the list falls back to the first monitor, which exists because the empty list
  // was refused above.
  const auto& pantalla = contenido.pantallas[id < contenido.pantallas.size() ? id : 0];

  Preparacion p;
  std::string ventanaApp;
  p.configuracion.cursor = boolCaptura(a, "mostrar_cursor", true);
  const double fps = numeroCaptura(a, "fps", 60);
  std::int32_t escala = 120000;
  // The frame interval is 1000 / escala seconds: 60 fps gives 1000/60000, a sixtieth of a second.
  // Rates below 1 count as 1 (scale 1000), and 120 or more, or a value that is not finite, keep
  // 120000.
  if (std::isfinite(fps) && fps < 120) escala = static_cast<std::int32_t>(std::max(1.0, fps) * 1000);
  p.configuracion.intervaloValor = 1000;
  p.configuracion.intervaloEscala = escala;
  p.configuracion.profundidadCola = 5;
  // The monitor's rectangle is the starting point for every mode; window mode and the audio modes
  // replace the output size below.
  p.filtro.x = pantalla.x;
  p.filtro.y = pantalla.y;
  p.filtro.ancho = pantalla.ancho;
  p.filtro.alto = pantalla.alto;
  p.configuracion.ancho = pantalla.ancho;
  p.configuracion.alto = pantalla.alto;

  switch (m) {
    case ModoCapturaPantalla::pantalla:
      p.filtro.modo = plataforma::ModoFlujoPantalla::pantalla;
      // Leaves this process out of the picture unless the user turns that off.
      if (boolCaptura(a, "ocultar_app", true)) p.filtro.procesosExcluidos = {getpid()};
      break;
    case ModoCapturaPantalla::ventana: {
      auto v = buscarVentana(contenido);
      if (!v) return std::unexpected(v.error());
      p.filtro.modo = plataforma::ModoFlujoPantalla::ventana;
      p.filtro.ventana = v->id;
      // Kept for the sound choice below, which is made by application and not by window.
      ventanaApp = v->aplicacion;
      // X11 pixels are device pixels: the scale is 1.
      p.configuracion.ancho = std::max(2, v->ancho);
      p.configuracion.alto = std::max(2, v->alto);
      // This copy serves only to see whether the window found differs from the stored one. That
      // happens, for example, when the old id is gone and the window was matched by title; if
      // nothing differs, no write is queued.
      DiccionarioAjustes copia = a;
      copia["ventana"] = ValorAjuste::numero(static_cast<double>(v->id));
      copia["ventana_app"] = ValorAjuste::texto(v->aplicacion);
      copia["ventana_titulo"] = ValorAjuste::texto(v->titulo.value_or(""));
      if (copia != a) {
        // Stored on the main queue with the flag up, so the change restarts nothing.
        std::weak_ptr<FuenteCapturaPantalla> debil =
            std::static_pointer_cast<FuenteCapturaPantalla>(shared_from_this());
        plataforma::ColaPrincipal::async([debil, id = v->id, app = v->aplicacion, titulo = v->titulo.value_or("")] {
          auto yo = debil.lock();
          if (!yo) return;
          yo->cambiandoSinReiniciar_ = true;
          // Only these three keys are written, into the settings as they are by then, so other
          // changes made while the job waited are kept.
          yo->modificarAjustes([&](DiccionarioAjustes& d) {
            d["ventana"] = ValorAjuste::numero(static_cast<double>(id));
            d["ventana_app"] = ValorAjuste::texto(app);
            d["ventana_titulo"] = ValorAjuste::texto(titulo);
          });
          yo->cambiandoSinReiniciar_ = false;
        });
      }
      break;
    }
    case ModoCapturaPantalla::aplicacion:
    case ModoCapturaPantalla::audioAplicacion: {
      const std::string b = textoCaptura(a, "aplicacion");
      if (b.empty()) return std::unexpected(mensaje([] { return T("Elige una aplicación en Propiedades."); }));
      bool abierta = std::any_of(contenido.aplicaciones.begin(), contenido.aplicaciones.end(),
                                 [&](const auto& app) { return app.id == b; });
      // In the sound-only mode an application missing from the list is still accepted if
      // reproduce() reports it.
      if (!abierta && m == ModoCapturaPantalla::audioAplicacion) abierta = AudioCapturaPantalla::reproduce(b);
      if (!abierta) {
        return std::unexpected(
            mensaje([b] { return T("La aplicación «{0}» no está abierta. Ábrela y pulsa «Reiniciar captura».", b); }));
      }
      // In the sound-only mode the stream is still created, but with an empty picture filter.
      p.filtro.modo = m == ModoCapturaPantalla::aplicacion ? plataforma::ModoFlujoPantalla::aplicacion
                                                           : plataforma::ModoFlujoPantalla::vacio;
      p.filtro.aplicaciones = {b};
      break;
    }
    case ModoCapturaPantalla::audioSistema: p.filtro.modo = plataforma::ModoFlujoPantalla::vacio; break;
  }
  if (soloAudio(m) || boolCaptura(a, "capturar_audio", false)) {
    AudioCapturaPantalla::Eleccion e;
    switch (m) {
      case ModoCapturaPantalla::audioSistema: e.monitorCompleto = !boolCaptura(a, "excluir_app", true); break;
      case ModoCapturaPantalla::aplicacion:
      case ModoCapturaPantalla::audioAplicacion: e.aplicacion = textoCaptura(a, "aplicacion"); break;
      // Sound is chosen by application, so other windows of the same program are heard too.
      case ModoCapturaPantalla::ventana: e.aplicacion = ventanaApp; break;
      case ModoCapturaPantalla::pantalla: break;  // what the system plays, without our own sound
    }
    p.audio = e;
  }
  // The stream still runs in these modes, so it is kept as small as possible: 2 by 2 pixels, one
  // frame a second. alFotograma() discards those frames.
  if (soloAudio(m)) {
    p.configuracion.ancho = 2;
    p.configuracion.alto = 2;
    p.configuracion.intervaloValor = 1;
    p.configuracion.intervaloEscala = 1;
    p.configuracion.cursor = false;
  }
  {
    std::lock_guard l(mutex_);
    // alFotograma() compares window frames with this size, so a first frame that already fits asks
    // for no change.
    tamanoConfigurado_ = {static_cast<double>(p.configuracion.ancho), static_cast<double>(p.configuracion.alto)};
  }
  if (!soloAudio(m)) {
    const auto r = recortes();
    // Crops come off the size but leave at least 1: a width of 1920 with 100 off the left and 50
    // off the right gives 1770, while crops adding up to 3000 give 1.
    auto lado = [](double v) { return std::isfinite(v) ? std::max(1.0, v) : 1.0; };
    fijarTamano(
        {lado(p.configuracion.ancho - r.izquierda - r.derecha), lado(p.configuracion.alto - r.arriba - r.abajo)});
  }
  return p;
}

// Looks for the stored id first, then falls back to application and title, since a window that is
// opened again gets a new id. Returns a copy of the entry, or a failure with the text for the
// user.
std::expected<VentanaCompartible, FalloCapturaPantalla> FuenteCapturaPantalla::buscarVentana(
    const ContenidoCompartible& contenido) const {
  const auto a = ajustes();
  double leido = numeroCaptura(a, "ventana", 0);
  // Cleaned before the cast below, because converting a negative or non-finite double to an
  // unsigned integer is undefined. 0 then means that no id is known.
  if (!std::isfinite(leido) || leido < 0) leido = 0;
  // An X window id has 32 bits; anything larger cannot name one and is
  // searched for by application and title instead.
  const std::uint64_t n =
      leido > static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ? 0 : static_cast<std::uint64_t>(leido);
  if (n != 0) {
    for (const auto& v : contenido.ventanas) {
      if (v.id == n) return v;
    }
  }
  const std::string app = textoCaptura(a, "ventana_app");
  const std::string titulo = textoCaptura(a, "ventana_titulo");
  if (!app.empty()) {
    std::vector<const VentanaCompartible*> candidatas;
    for (const auto& v : contenido.ventanas) {
      // The fallback considers only windows with capa 0; a match by id above takes any layer.
      if (v.aplicacion == app && v.capa == 0) candidatas.push_back(&v);
    }
    if (!candidatas.empty()) {
      // Three passes, best match first: the exact title, then any window with a title, then the
      // first candidate. With "report" stored and windows titled "" and "notes" open, the second
      // pass picks "notes".
      for (const auto* v : candidatas) {
        if (v->titulo.value_or("") == titulo) return *v;
      }
      for (const auto* v : candidatas) {
        if (!v->titulo.value_or("").empty()) return *v;
      }
      return *candidatas.front();
    }
  }
  // Separates a choice that was never made from a window that has since gone, as the user has to
  // be told different things.
  if (n == 0 && app.empty()) return std::unexpected(mensaje([] { return T("Elige una ventana en Propiedades."); }));
  return std::unexpected(mensaje([] { return T("La ventana elegida ya no existe. Elige otra en Propiedades."); }));
}

void FuenteCapturaPantalla::alFotograma(const std::shared_ptr<FlujoPantalla>& flujo, std::uint64_t g,
                                        const FotogramaPantalla& f) {
  // Held through the publication: parar() takes it after moving the
  // generation on, so no frame of an older start is published once it returns.
  std::lock_guard entrega(mutexEntrega_);
  if (generacion_.load() != g) return;
  {
    std::lock_guard l(mutex_);
    // A null flujo_ is let through: the stream starts before it is recorded, so its first frames
    // can arrive earlier. The generation check above already covers those.
    if (flujo_ && flujo_ != flujo) return;
  }
  const ModoCapturaPantalla m = modo();
  if (soloAudio(m) || f.estado != plataforma::EstadoFotograma::completo || !f.buffer) return;
  // Counts frames that carry a picture; dropped ones are left out.
  ++fotogramas_;
  plataforma::Imagen imagen = plataforma::Imagen::desdeBuffer(f.buffer, f.opaco);
  const double W = f.buffer->ancho();
  const double H = f.buffer->alto();
  // After a resize the window may fill only part of the buffer, or be shrunk to fit it. The wanted
  // size is the content at full scale; the visible part is that size times c. This frame is cut to
  // what it really holds, and a re-fit is requested for later ones.
  if (m == ModoCapturaPantalla::ventana && f.contenidoAncho > 0 && f.contenidoAlto > 0) {
    // Keeps the factor above zero, so a missing scale cannot make it zero or negative.
    const double c = std::max(0.0001, f.escalaContenido);
    const double queridoAncho = std::round(f.contenidoAncho * f.factorEscala);
    const double queridoAlto = std::round(f.contenidoAlto * f.factorEscala);
    Tamano configurado;
    {
      std::lock_guard l(mutex_);
      configurado = tamanoConfigurado_;
    }
    if (c < 0.999 || Tamano{queridoAncho, queridoAlto} != configurado) ajustarTamano(queridoAncho, queridoAlto, flujo);
    const double w = std::min(W, std::round(f.contenidoAncho * f.factorEscala * c));
    const double h = std::min(H, std::round(f.contenidoAlto * f.factorEscala * c));
    // The rectangle's y counts from the bottom while the content sits at the top. A 400 by 300
    // window in an 800 by 600 buffer is therefore cut at y = 600 - 300 = 300.
    imagen = imagen.recortada(plataforma::Rect(0, H - h, w, h));
  }
  const auto r = recortes();
  if (r.izquierda + r.arriba + r.derecha + r.abajo > 0) {
    const auto e = imagen.extension();
    // The y offset is the bottom crop, again because y grows upwards. An 800 by 600 picture with
    // 10 left, 20 top, 30 right and 40 bottom gives x 10, y 40, width 760 and height 540.
    imagen = imagen.recortada(plataforma::Rect(e.x() + r.izquierda, e.y() + r.abajo,
                                               std::max(1.0, e.ancho() - r.izquierda - r.derecha),
                                               std::max(1.0, e.alto() - r.arriba - r.abajo)));
  }
  publicarImagen(std::move(imagen));
}

// Asks the stream for a new output size, at most once per kIntervaloAjuste, so that dragging a
// window's edge does not reconfigure it on every frame.
void FuenteCapturaPantalla::ajustarTamano(double ancho, double alto, const std::shared_ptr<FlujoPantalla>& flujo) {
  plataforma::ConfiguracionCaptura config;
  {
    std::lock_guard l(mutex_);
    const double ahora = Reloj::ahora();
    // No configuration is recorded before a start is accepted or after parar(), so there is
    // nothing to re-fit then.
    if (ancho < 2 || alto < 2 || !configuracionActual_) return;
    if (ahora - ultimoAjusteTamano_ <= kIntervaloAjuste) {
      // Too soon. A window that then stays still sends no more frames, so
      // ask the stream for one once a re-fit is allowed again; otherwise
      // the output would keep the old size for good.
      if (!ajustePendiente_) {
        // One delayed request is enough, however many frames come too soon.
        ajustePendiente_ = true;
        std::weak_ptr<FuenteCapturaPantalla> debil =
            std::static_pointer_cast<FuenteCapturaPantalla>(shared_from_this());
        std::weak_ptr<FlujoPantalla> debilFlujo = flujo;
        // With the last re-fit at 10.0 and a frame at 10.2, the wait is 0.5 - 0.2 + 0.01 = 0.31 s.
        // The extra hundredth puts the request just past the interval, where the test above lets
        // it through.
        cola_.despuesDe(kIntervaloAjuste - (ahora - ultimoAjusteTamano_) + 0.01, [debil, debilFlujo] {
          auto yo = debil.lock();
          if (!yo) return;
          std::optional<plataforma::ConfiguracionCaptura> actual;
          {
            std::lock_guard g(yo->mutex_);
            // Lowered even if the stream has changed, or no later request could ever be queued.
            yo->ajustePendiente_ = false;
            if (yo->flujo_ == debilFlujo.lock()) actual = yo->configuracionActual_;
          }
          auto f = debilFlujo.lock();
          // Sends the unchanged configuration. The new size is worked out from the frame this
          // brings, through alFotograma().
          if (f && actual) f->actualizarConfiguracion(*actual);
        });
      }
      return;
    }
    ultimoAjusteTamano_ = ahora;
    configuracionActual_->ancho = static_cast<int>(ancho);
    configuracionActual_->alto = static_cast<int>(alto);
    // Updated together with the configuration, so the following frames of this size do not ask
    // again.
    tamanoConfigurado_ = {ancho, alto};
    config = *configuracionActual_;
  }
  // Called with a copy after mutex_ is released.
  flujo->actualizarConfiguracion(config);
}

void FuenteCapturaPantalla::alDetenerse(const std::shared_ptr<FlujoPantalla>& flujo, plataforma::ErrorPantalla error) {
  std::shared_ptr<FlujoPantalla> viejo;
  // Shared and not unique, because the queued job below captures it by copy.
  std::shared_ptr<AudioCapturaPantalla> audioViejo;
  std::uint64_t g = 0;
  {
    std::lock_guard l(mutex_);
    // A stream that parar() has already taken, or one replaced by a newer start, ends without a
    // warning or a restart.
    if (!flujo_ || flujo_ != flujo) return;
    viejo = std::move(flujo_);
    flujo_.reset();
    audioViejo = std::move(audio_);
    // Read but not moved on: the delayed restart compares against it. If it is 3 here, a stop in
    // the next two seconds makes it 4 and the restart does nothing.
    g = generacion_.load();
  }
  establecerAviso(ListasCaptura::avisoErrorCaptura({error, {}}));
  // This runs on the stream's own thread, which cannot join itself: the
  // source's queue lets the stream go.
  cola_.async([viejo, audioViejo] { viejo->detener(); });
  std::weak_ptr<FuenteCapturaPantalla> debil = std::static_pointer_cast<FuenteCapturaPantalla>(shared_from_this());
  // One new start, unless a stop or another start came in between.
  plataforma::ColaPrincipal::despuesDe(kEsperaRecuperacion, [debil, g] {
    auto yo = debil.lock();
    if (yo && yo->activa() && !yo->tieneFlujo() && yo->generacion_.load() == g) yo->arrancar();
  });
}

}  // namespace travia
