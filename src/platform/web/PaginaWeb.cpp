/*
 * Renders a web page without showing a window and hands its frames out as pooled BGRA buffers.
 * PaginaWeb::crear wires a QML view, a profile with its file guard and an offscreen window into
 * one Estado. Loads and scripts go to the view by name, and what it reports comes back through the
 * receptor to the caller's handlers, with a timer bounding each load. A capture draws the scene
 * into one QImage that every frame reuses, then copies it into a buffer the caller may keep.
 */
#include "platform/web/PaginaWeb.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWebEngineLoadingInfo>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/video/PoolBuffers.h"
#include "platform/web/GuardiaArchivosWeb.h"
#include "platform/web/ReceptorPaginaWeb.h"

namespace travia::plataforma {

namespace {

// The view with its handlers. The user script goes in through QML because
// the script collection has no public C++ form; it runs in an isolated world,
// so the page's own scripts cannot change what it does.
constexpr char kVistaQml[] = R"qml(
import QtQuick
import QtWebEngine
WebEngineView {
  property QtObject receptor
  backgroundColor: "transparent"
  settings.playbackRequiresUserGesture: false
  function instalarScript(codigo) {
    var s = WebEngine.script();
    s.name = "travia-al-final";
    s.sourceCode = codigo;
    s.injectionPoint = WebEngineScript.DocumentReady;
    s.worldId = WebEngineScript.ApplicationWorld;
    s.runsOnSubFrames = false;
    userScripts.insert(s);
  }
  function ejecutar(codigo, id) {
    runJavaScript(codigo, function(r) { receptor.resultado(id, JSON.stringify(r === undefined ? null : r)); });
  }
  onLoadingChanged: function(info) { receptor.carga(info.status, info.errorCode, info.errorString); }
  onRenderProcessTerminated: function(estado, codigo) { receptor.procesoTerminado(); }
}
)qml";

// net::ERR_ABORTED: a load that a newer one or a stop replaced.
constexpr int kCargaAbortada = -3;
// net::ERR_TIMED_OUT, reported when our own deadline stops a load.
constexpr int kTiempoAgotado = -7;

}  // namespace

// Stays at one heap address for the page's whole life, because the window, its render target, the
// timer and the receptor's lambdas hold plain pointers into it.
struct PaginaWeb::Estado {
  int ancho = 1;
  int alto = 1;
  int plazoMs = 60'000;
  QQmlEngine motorQml;
  QQuickRenderControl control;
  std::unique_ptr<QQuickWindow> ventana;
  std::unique_ptr<QQuickWebEngineProfile> perfil;
  GuardiaArchivosWeb* guardia = nullptr;  // owned by perfil
  ReceptorPaginaWeb receptor;
  std::unique_ptr<QQuickItem> vista;
  QImage destino;
  std::shared_ptr<PoolBuffers> pool;
  QTimer plazo;
  std::uint64_t capturas = 0;
  int siguienteScript = 0;
  // Callbacks of scripts still running, by the id that travels through QML and back.
  std::map<int, std::function<void(std::string)>> pendientes;
  std::function<void()> alTerminar;
  std::function<void(const FalloCargaWeb&)> alFallar;
  std::function<void()> alTerminarProceso;

  ~Estado() {
    plazo.stop();
    if (vista) QMetaObject::invokeMethod(vista.get(), "stop");
    // Cleared before the view goes, so nothing it reports while being destroyed reaches the
    // caller.
    receptor.alCargar = nullptr;
    receptor.alTerminarProceso = nullptr;
    receptor.alResultado = nullptr;
    vista.reset();  // the page goes before its window and its profile
    // Explicit because destino is declared later and would otherwise be destroyed first, while the
    // window still draws to it.
    ventana.reset();
  }

  // Starting a running timer restarts it: with 60000 ms, a load requested at 0 s that reports its
  // start at 2 s has until 62 s.
  void empezarPlazo() { plazo.start(plazoMs); }

  void cargado(int estado, int codigo, const QString& texto) {
    switch (estado) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        empezarPlazo();
        return;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        plazo.stop();
        // A helper the engine started for this load (one for its network, its sound).
        cederProcesosMotorWeb();
        if (alTerminar) alTerminar();
        return;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        plazo.stop();
        // An aborted load was replaced or stopped, which is no failure of the page, so the caller
        // is not told.
        if (codigo != kCargaAbortada && alFallar) alFallar({codigo, texto.toStdString()});
        return;
      default:  // stopped
        plazo.stop();
        return;
    }
  }

  // The caller hears of a timeout once, from here: a stop that comes back as stopped or aborted
  // reports nothing further in cargado.
  void agotado() {
    if (vista) QMetaObject::invokeMethod(vista.get(), "stop");
    if (alFallar) alFallar({kTiempoAgotado, "net::ERR_TIMED_OUT"});
  }

  // The deadline starts before the URL is set, so a load that never reports its start still times
  // out.
  void cargarUrl(const QUrl& url) {
    empezarPlazo();
    vista->setProperty("url", url);
  }
};

std::expected<std::unique_ptr<PaginaWeb>, ErrorMotorWeb> PaginaWeb::crear(const OpcionesPaginaWeb& opciones) {
  if (auto listo = comprobarMotorWeb(); !listo) return std::unexpected(listo.error());
  auto e = std::make_unique<Estado>();
  // Sizes are clamped, not refused: a width of 0 becomes 1, so the image and the pool get a
  // positive size.
  e->ancho = std::clamp(opciones.ancho, 1, BufferPixeles::kLadoMaximo);
  e->alto = std::clamp(opciones.alto, 1, BufferPixeles::kLadoMaximo);
  e->plazoMs = std::max(opciones.plazoCargaMs, 1);
  e->perfil = std::make_unique<QQuickWebEngineProfile>();
  // Off the record, the profile keeps cookies and cache in memory and leaves nothing on disk.
  e->perfil->setOffTheRecord(true);
  e->guardia = new GuardiaArchivosWeb(e->perfil.get());
  e->perfil->setUrlRequestInterceptor(e->guardia);

  // A window that is never shown: the render control draws it into memory.
  e->ventana = std::make_unique<QQuickWindow>(&e->control);
  e->ventana->setColor(Qt::transparent);
  e->ventana->setGeometry(0, 0, e->ancho, e->alto);
  e->destino = QImage(e->ancho, e->alto, QImage::Format_ARGB32_Premultiplied);
  e->destino.fill(Qt::transparent);
  e->ventana->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&e->destino));
  e->pool = PoolBuffers::crear(e->ancho, e->alto, FormatoPixel::bgra);

  QQmlComponent componente(&e->motorQml);
  componente.setData(kVistaQml, QUrl());
  QObject* objeto = componente.createWithInitialProperties(
      {{"profile", QVariant::fromValue(e->perfil.get())}, {"receptor", QVariant::fromValue<QObject*>(&e->receptor)}});
  auto* vista = qobject_cast<QQuickItem*>(objeto);
  // Null when the QML failed to load, for instance with its module missing; deleting a null objeto
  // does nothing.
  if (!vista) {
    delete objeto;
    return std::unexpected(ErrorMotorWeb::sinVista);
  }
  e->vista.reset(vista);
  // Puts the view in the window's scene so that it is drawn. A parent item does not own its
  // children, so vista still frees it.
  vista->setParentItem(e->ventana->contentItem());
  vista->setSize(QSizeF(e->ancho, e->alto));
  // Installed before any load, so the first page already gets the script.
  if (!opciones.scriptAlFinal.empty())
    QMetaObject::invokeMethod(vista, "instalarScript", Q_ARG(QVariant, QString::fromStdString(opciones.scriptAlFinal)));

  // The lambdas take the raw pointer because e is moved into the PaginaWeb below, while the Estado
  // itself stays where it is.
  auto* estado = e.get();
  e->plazo.setSingleShot(true);
  QObject::connect(&e->plazo, &QTimer::timeout, [estado] { estado->agotado(); });
  e->receptor.alCargar = [estado](int s, int c, const QString& t) { estado->cargado(s, c, t); };
  e->receptor.alTerminarProceso = [estado] {
    if (estado->alTerminarProceso) estado->alTerminarProceso();
  };
  e->receptor.alResultado = [estado](int id, const QString& json) {
    auto it = estado->pendientes.find(id);
    if (it == estado->pendientes.end()) return;
    // Taken out of the map before it is called, since the callback may run another script and so
    // change the map.
    auto f = std::move(it->second);
    estado->pendientes.erase(it);
    if (f) f(json.toStdString());
  };
  // The engine starts its helpers with its first page; the page processes it forks from them later, for
  // this page and the next, inherit their place.
  cederProcesosMotorWeb();
  return std::unique_ptr<PaginaWeb>(new PaginaWeb(std::move(e)));
}

PaginaWeb::PaginaWeb(std::unique_ptr<Estado> estado) : e_(std::move(estado)) {}
// Defined here, where Estado is a complete type, as its unique_ptr needs in order to delete it.
PaginaWeb::~PaginaWeb() = default;

int PaginaWeb::ancho() const { return e_->ancho; }
int PaginaWeb::alto() const { return e_->alto; }

void PaginaWeb::cargarArchivo(const std::filesystem::path& archivo) {
  // Made absolute first: a bare "index.html" has an empty parent folder, which the guard refuses.
  const auto absoluto = std::filesystem::absolute(archivo);
  e_->guardia->permitirCarpeta(absoluto.parent_path());
  e_->cargarUrl(QUrl::fromLocalFile(QString::fromStdString(absoluto.string())));
}

bool PaginaWeb::cargarDireccion(const std::string& direccion) {
  // A text such as "example" parses as a valid relative URL, hence the scheme check. A refusal
  // leaves the current page and the guard's folder as they were.
  const QUrl url(QString::fromStdString(direccion), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  e_->guardia->permitirCarpeta(std::nullopt);
  e_->cargarUrl(url);
  return true;
}

// Starts no deadline itself; that begins when the view reports the load as started.
void PaginaWeb::recargar(bool sinCache) {
  QMetaObject::invokeMethod(e_->vista.get(), sinCache ? "reloadAndBypassCache" : "reload");
}

// The callback gets the result as JSON text: "2" for the script 1 + 1, and "null" for one that
// yields undefined.
void PaginaWeb::ejecutarJavaScript(const std::string& script, std::function<void(std::string)> alTerminar) {
  const int id = e_->siguienteScript++;
  e_->pendientes.emplace(id, std::move(alTerminar));
  QMetaObject::invokeMethod(e_->vista.get(), "ejecutar", Q_ARG(QVariant, QString::fromStdString(script)),
                            Q_ARG(QVariant, id));
}

// The order is fixed by the render control: polishing settles the layout, sync copies the items
// into the scene graph, and render draws that into destino, between beginFrame and endFrame.
void PaginaWeb::dibujar() {
  e_->control.polishItems();
  e_->control.beginFrame();
  e_->control.sync();
  e_->control.render();
  e_->control.endFrame();
}

std::shared_ptr<BufferPixeles> PaginaWeb::capturar() {
  dibujar();
  // Null when the pool could not be made, when 16 earlier captures are still held, or when memory
  // runs out; the frame is then dropped and not counted.
  auto buffer = e_->pool ? e_->pool->sacar() : nullptr;
  if (!buffer) return nullptr;
  // QImage's premultiplied ARGB32 is B, G, R, A in memory on this byte order.
  const auto fila = static_cast<std::size_t>(e_->ancho) * 4;
  // Row by row, because the buffer's stride may be wider than the ancho * 4 bytes of pixels.
  for (int y = 0; y < e_->alto; ++y)
    std::memcpy(buffer->plano(0) + static_cast<std::size_t>(y) * buffer->paso(0), e_->destino.constScanLine(y), fila);
  ++e_->capturas;
  return buffer;
}

std::uint64_t PaginaWeb::capturas() const { return e_->capturas; }

// Each setter replaces the handler set before; an empty function silences the event.
void PaginaWeb::alTerminarCarga(std::function<void()> manejador) { e_->alTerminar = std::move(manejador); }
void PaginaWeb::alFallarCarga(std::function<void(const FalloCargaWeb&)> manejador) {
  e_->alFallar = std::move(manejador);
}
void PaginaWeb::alTerminarProceso(std::function<void()> manejador) { e_->alTerminarProceso = std::move(manejador); }

}  // namespace travia::plataforma
