/*
 * Shows a web page as a capture source by taking repeated snapshots of it. Public calls queue
 * their work on the main queue with a weak pointer, so work that outlives the source does nothing.
 * There crearPagina builds the page, hooks up its notifications, loads the address or file and
 * starts the timer; each tick runs capturar, which publishes the latest snapshot as the picture.
 * destruir undoes this, and a later iniciar builds the page anew. Failures along the way become
 * the source's warning.
 */
#include "sources/content/FuenteNavegador.h"

#include <algorithm>
#include <filesystem>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/image/Imagen.h"
#include "platform/queues/ColaPrincipal.h"
#include "platform/web/PaginaWeb.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuncionesCaptura.h"
#include "sources/content/AjusteCambiado.h"
#include "sources/content/FuncionesNavegador.h"

namespace travia {

namespace {

// Missing settings give 800 by 600, and each side is raised to at least 1, so a width of 0 or -20
// becomes 1.
Tamano tamanoPedido(const DiccionarioAjustes& a) {
  return {std::max(numeroCaptura(a, "ancho", 800), 1.0), std::max(numeroCaptura(a, "alto", 600), 1.0)};
}

// Clamping comes before the cast because converting a double beyond the range of int is undefined.
// The fraction is dropped: 1080.7 gives 1080, and 0.4 gives 1.
int pixeles(double v) {
  return static_cast<int>(std::clamp(v, 1.0, static_cast<double>(plataforma::BufferPixeles::kLadoMaximo)));
}

std::string textoError(plataforma::ErrorMotorWeb error) {
  switch (error) {
    // The program readies the engine only when it opens its window.
    case plataforma::ErrorMotorWeb::sinAplicacion:
    case plataforma::ErrorMotorWeb::otroHilo:
    case plataforma::ErrorMotorWeb::sinPreparar:
      return T("Las páginas web solo se muestran con la ventana de la aplicación abierta.");
    case plataforma::ErrorMotorWeb::comoRoot:
      return T("Las páginas web no se muestran cuando el programa corre como root.");
    case plataforma::ErrorMotorWeb::sinVista:
      break;
  }
  return T("No se pudo preparar el motor de páginas web.");
}

}  // namespace

// The page cannot be requested in the constructor: debil() needs shared_from_this, which works
// only once a shared_ptr owns the object. If the caller drops the source before the task runs, no
// page is made.
std::shared_ptr<FuenteNavegador> FuenteNavegador::crear(std::string tipo, const DiccionarioAjustes& ajustes) {
  auto f = std::make_shared<FuenteNavegador>(std::move(tipo), ajustes);
  plataforma::ColaPrincipal::async([d = f->debil()] {
    if (auto yo = d.lock()) yo->crearPagina();
  });
  return f;
}

FuenteNavegador::FuenteNavegador(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {
  fijarTamano(tamanoPedido(this->ajustes()));  // the settings as held, not as given
}

// The page's Qt objects belong to the main queue's thread: a source let go
// elsewhere hands them over to it.
FuenteNavegador::~FuenteNavegador() {
  temporizador_.cancelar();
  if (!pagina_ || plataforma::ColaPrincipal::estaEnCola()) return;
  // The closure takes ownership of the page, so it is destroyed on the main queue after this
  // object is gone; the task must not touch the source.
  plataforma::ColaPrincipal::async([pagina = std::move(pagina_)]() mutable { pagina.reset(); });
}

std::weak_ptr<FuenteNavegador> FuenteNavegador::debil() {
  return std::static_pointer_cast<FuenteNavegador>(shared_from_this());
}

void FuenteNavegador::iniciar() {
  FuenteCapturaBase::iniciar();
  plataforma::ColaPrincipal::async([d = debil()] {
    auto yo = d.lock();
    if (!yo) return;
    // The page is missing here after detener shut it down or after an earlier creation failed, so
    // starting again also retries.
    if (!yo->pagina_) {
      yo->crearPagina();
    } else if (boolCaptura(yo->ajustes(), "actualizar_al_activar", false)) {
      yo->pagina_->recargar(false);
    }
  });
}

void FuenteNavegador::detener() {
  FuenteCapturaBase::detener();
  plataforma::ColaPrincipal::async([d = debil()] {
    auto yo = d.lock();
    // The setting is read when the task runs, not when detener is called.
    if (!yo || !boolCaptura(yo->ajustes(), "apagar_no_visible", false)) return;
    yo->destruir();
    // Without this the last snapshot would stay as the picture after its page is gone.
    yo->publicarImagen(std::nullopt);
  });
}

void FuenteNavegador::recargar(bool sinCache) {
  plataforma::ColaPrincipal::async([d = debil(), sinCache] {
    auto yo = d.lock();
    if (yo && yo->pagina_) yo->pagina_->recargar(sinCache);
  });
}

void FuenteNavegador::ejecutarJavaScript(std::string script, std::function<void(std::string)> alTerminar) {
  plataforma::ColaPrincipal::async([d = debil(), script = std::move(script), f = std::move(alTerminar)]() mutable {
    auto yo = d.lock();
    if (yo && yo->pagina_) yo->pagina_->ejecutarJavaScript(script, std::move(f));
  });
}

// Counts the marks of the last 2 s and halves them: 60 marks read as 30 per second. As marcas_
// holds at most 240, the reading tops out at 120.
double FuenteNavegador::fpsMedido() const {
  return enHiloPrincipalCaptura([this] {
    const double ahora = Reloj::ahora();
    const auto recientes = std::count_if(marcas_.begin(), marcas_.end(), [ahora](double t) { return ahora - t <= 2.0; });
    return static_cast<double>(recientes) * 0.5;
  });
}

void FuenteNavegador::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  plataforma::ColaPrincipal::async([d = debil(), anteriores] {
    auto yo = d.lock();
    if (!yo) return;
    const auto a = yo->ajustes();
    const auto cambio = [&](std::string_view clave) { return ajusteCambiado(anteriores, a, clave); };
    // Size and style sheet are handed over only when the page is created, so changing them means
    // building a new one; a new address just loads into the existing page.
    if (cambio("ancho") || cambio("alto") || cambio("css")) {
      yo->fijarTamano(tamanoPedido(a));
      yo->destruir();
      yo->crearPagina();
    } else if ((cambio("archivo_local") || cambio("archivo") || cambio("url")) && yo->pagina_) {
      yo->cargarPagina();
    }
    if (cambio("fps") || cambio("fps_personalizado")) yo->reiniciarTemporizador();
  });
}

// Several queued tasks may ask for the page; the first to succeed makes it and the rest return at
// once.
void FuenteNavegador::crearPagina() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (pagina_) return;
  const auto a = ajustes();
  const Tamano tamano = tamanoPedido(a);
  plataforma::OpcionesPaginaWeb opciones;
  opciones.ancho = pixeles(tamano.ancho);
  opciones.alto = pixeles(tamano.alto);
  const std::string css = textoCaptura(a, "css", std::string(CatalogoFuentes::cssNavegadorPorDefecto));
  opciones.scriptAlFinal = scriptEstiloNavegador(css).value_or("");
  auto pagina = plataforma::PaginaWeb::crear(opciones);
  if (!pagina) {
    establecerAviso([error = pagina.error()] { return textoError(error); });
    return;
  }
  pagina_ = std::move(*pagina);
  // The page is owned by the source and keeps these callbacks, so a shared pointer in them would
  // form a cycle and neither would be released.
  const auto d = debil();
  pagina_->alTerminarCarga([d] {
    if (auto yo = d.lock()) yo->establecerAviso(std::nullopt);
  });
  pagina_->alFallarCarga([d](const plataforma::FalloCargaWeb& fallo) {
    if (auto yo = d.lock())
      yo->establecerAviso([descripcion = fallo.descripcion] {
        return T("¡No se pudo cargar esa página! Asegúrate de que la dirección es correcta. ({0})", descripcion);
      });
  });
  pagina_->alTerminarProceso([d] {
    auto yo = d.lock();
    if (!yo) return;
    yo->establecerAviso([] { return T("La página se cerró inesperadamente; se vuelve a cargar."); });
    // Not from inside the engine's own notification.
    plataforma::ColaPrincipal::async([d] {
      if (auto y = d.lock(); y && y->pagina_) y->pagina_->recargar(false);
    });
  });
  // Loading starts after the callbacks are set, so that an early result still reaches them.
  cargarPagina();
  reiniciarTemporizador();
}

void FuenteNavegador::destruir() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  temporizador_.cancelar();
  pagina_.reset();
}

// Requires pagina_ to exist; both callers make sure of it.
void FuenteNavegador::cargarPagina() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto a = ajustes();
  if (boolCaptura(a, "archivo_local", false)) {
    const std::string ruta = rutaCaptura(textoCaptura(a, "archivo"));
    if (ruta.empty()) {
      establecerAviso([] { return T("Elige un archivo HTML en Propiedades."); });
      return;
    }
    std::error_code error;
    // With the error code this overload does not throw; a path that cannot be examined returns
    // false and is reported as not found.
    if (!std::filesystem::exists(ruta, error)) {
      establecerAviso([nombre = std::filesystem::path(ruta).filename().string()] {
        return T("No se encontró el archivo «{0}».", nombre);
      });
      return;
    }
    pagina_->cargarArchivo(ruta);
    return;
  }
  const auto direccion = direccionNavegador(textoCaptura(a, "url"));
  if (!direccion || !pagina_->cargarDireccion(*direccion)) {
    establecerAviso([] { return T("Escribe una URL en Propiedades."); });
  }
}

// The snapshot is taken whole on this queue before the next tick can run, so
// at most one is ever in flight and a slow page lowers the rate.
void FuenteNavegador::reiniciarTemporizador() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  temporizador_.cancelar();
  if (!pagina_) return;
  // The period is the inverse of the rate: 25 per second gives a tick every 0.04 s.
  const double periodo = 1.0 / frecuenciaNavegador(ajustes());
  temporizador_ = plataforma::ColaPrincipal::repetirCada(periodo, [d = debil()] {
    if (auto yo = d.lock()) yo->capturar();
  });
}

void FuenteNavegador::capturar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!pagina_) return;
  auto buffer = pagina_->capturar();
  if (!buffer) return;  // the previous picture stays
  capturas_.fetch_add(1, std::memory_order_relaxed);
  marcas_.push_back(Reloj::ahora());
  while (marcas_.size() > kMarcasMaximas) marcas_.pop_front();
  publicarImagen(plataforma::Imagen::desdeBuffer(std::move(buffer)));
}

}  // namespace travia
