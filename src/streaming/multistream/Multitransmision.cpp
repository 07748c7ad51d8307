/*
 * Fans one stream of encoded packets out to a list of RTMP clients. The list, the stored
 * configuration and the key frame request change under candado_; callers take a snapshot there and
 * talk to the clients after releasing it. empezar stores the configuration that later additions
 * and retries need, and terminar clears it, so its presence tells whether a client may be started.
 * Figures take a separate path: a main queue timer polls the clients and emits a signal when the
 * resulting map differs from the last one.
 */
#include "streaming/multistream/Multitransmision.h"

#include <algorithm>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/GrupoTareas.h"

namespace travia {

using plataforma::ColaPrincipal;

std::shared_ptr<Multitransmision> Multitransmision::crear(const std::vector<DestinoMultitransmision>& destinos,
                                                          OpcionesClienteRTMP opciones) {
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<Multitransmision> m(new Multitransmision(std::move(opciones)));
  for (const auto& d : destinos) {
    if (d.activo) m->agregarSinEmpezar(d);
  }
  return m;
}

// Starting with an empty list rather than a null pointer lets readers dereference the snapshot
// unchecked.
Multitransmision::Multitransmision(OpcionesClienteRTMP opciones)
    : clientes_(std::make_shared<const Lista>()), opciones_(std::move(opciones)) {}

Multitransmision::~Multitransmision() = default;

std::shared_ptr<const Multitransmision::Lista> Multitransmision::lista() const {
  std::lock_guard bloqueo(candado_);
  return clientes_;
}

std::optional<Multitransmision::Configuracion> Multitransmision::configuracion() const {
  std::lock_guard bloqueo(candado_);
  return configuracion_;
}

Multitransmision::Par Multitransmision::crearPar(const DestinoMultitransmision& destino) const {
  return {destino, ClienteRTMP::crear(destino.servidor, destino.clave, destino.nombre, opciones_)};
}

std::shared_ptr<ClienteRTMP> Multitransmision::agregarSinEmpezar(const DestinoMultitransmision& destino) {
  auto par = crearPar(destino);
  auto cliente = par.cliente;
  std::function<void()> pedirClave;
  {
    std::lock_guard bloqueo(candado_);
    // Copying leaves loops over the old list undisturbed; their reference keeps it alive.
    auto nueva = std::make_shared<Lista>(*clientes_);
    nueva->push_back(std::move(par));
    clientes_ = std::move(nueva);
    // Read in the same locked section that publishes the list: an earlier pedirClaveCon is seen
    // here, and a later one finds the new client in its copy.
    pedirClave = pedirClave_;
  }
  // Outside the lock, as every call to a client; a request handed over meanwhile reaches it through the list.
  if (pedirClave) cliente->pedirClaveCon(std::move(pedirClave));
  return cliente;
}

void Multitransmision::pedirClaveCon(std::function<void()> pedirClave) {
  std::shared_ptr<const Lista> copia;
  {
    std::lock_guard bloqueo(candado_);
    pedirClave_ = pedirClave;
    copia = clientes_;
  }
  for (const auto& par : *copia) par.cliente->pedirClaveCon(pedirClave);
}

void Multitransmision::empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) {
  std::shared_ptr<const Lista> copia;
  {
    std::lock_guard bloqueo(candado_);
    configuracion_ = Configuracion{video, audio};
    copia = clientes_;
  }
  for (const auto& par : *copia) par.cliente->empezar(video, audio);
  // The timer belongs to the main queue while this call may come from any thread. The weak
  // reference keeps a queued block from prolonging the object's life.
  ColaPrincipal::async([debil = weak_from_this()] {
    if (auto yo = debil.lock()) yo->reiniciarTemporizador();
  });
}

void Multitransmision::reiniciarTemporizador() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The first figures come one second after the start, none at the moment of starting.
  temporizador_ = ColaPrincipal::repetirCada(
      1.0,
      [debil = weak_from_this()] {
        if (auto yo = debil.lock()) yo->refrescar();
      },
      1.0);
}

void Multitransmision::enviar(const Paquete& paquete) {
  // The snapshot holds its clients, so one removed during the loop may still be handed this
  // packet.
  const auto copia = lista();
  for (const auto& par : *copia) par.cliente->enviar(paquete);
}

void Multitransmision::terminar(std::function<void()> alTerminar) {
  std::shared_ptr<const Lista> copia;
  {
    std::lock_guard bloqueo(candado_);
    // Cleared before the clients close, so that a later agregar or reintentar starts nothing.
    configuracion_.reset();
    copia = clientes_;
  }
  auto grupo = std::make_shared<plataforma::GrupoTareas>();
  for (const auto& par : *copia) {
    // Entered before the client is asked to close, since its callback may leave the group straight
    // away.
    grupo->entrar();
    par.cliente->terminar([grupo] { grupo->salir(); });
  }
  grupo->notificarEnPrincipal([debil = weak_from_this(), alTerminar = std::move(alTerminar)] {
    if (auto yo = debil.lock()) yo->finTerminar();
    if (alTerminar) alTerminar();
  });
}

void Multitransmision::finTerminar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // A start that came while the clients were closing owns the timer now.
  if (!configuracion()) temporizador_.cancelar();
  refrescar();
}

void Multitransmision::agregar(const DestinoMultitransmision& destino) {
  auto nuevo = agregarSinEmpezar(destino);
  // Read after the client is listed: a concurrent empezar either stored its configuration already
  // or will find the client itself. If both happen, the running client ignores the second start.
  if (const auto config = configuracion()) nuevo->empezar(config->first, config->second);
}

void Multitransmision::quitar(const Uuid& id) {
  std::shared_ptr<ClienteRTMP> quitado;
  {
    std::lock_guard bloqueo(candado_);
    auto it = std::find_if(clientes_->begin(), clientes_->end(), [&](const Par& p) { return p.destino.id == id; });
    if (it == clientes_->end()) return;
    quitado = it->cliente;
    auto nueva = std::make_shared<Lista>(*clientes_);
    // The iterator belongs to the old vector, so its offset is carried over: a match at index 2
    // there erases index 2 of the copy.
    nueva->erase(nueva->begin() + (it - clientes_->begin()));
    clientes_ = std::move(nueva);
  }
  quitado->terminar();
}

void Multitransmision::reintentar(const Uuid& id) {
  const auto config = configuracion();
  if (!config) return;
  auto c = cliente(id);
  if (!c) return;
  // The callback holds the client, so it survives until the restart even if quitar drops it from
  // the list meanwhile.
  c->terminar([c, config] { c->empezar(config->first, config->second); });
}

std::shared_ptr<ClienteRTMP> Multitransmision::cliente(const Uuid& id) const {
  const auto copia = lista();
  for (const auto& par : *copia) {
    if (par.destino.id == id) return par.cliente;
  }
  return nullptr;
}

std::vector<DestinoMultitransmision> Multitransmision::destinos() const {
  const auto copia = lista();
  std::vector<DestinoMultitransmision> r;
  r.reserve(copia->size());
  for (const auto& par : *copia) r.push_back(par.destino);
  return r;
}

std::vector<std::shared_ptr<ClienteRTMP>> Multitransmision::clientesRTMP() const {
  const auto copia = lista();
  std::vector<std::shared_ptr<ClienteRTMP>> r;
  r.reserve(copia->size());
  for (const auto& par : *copia) r.push_back(par.cliente);
  return r;
}

std::vector<Multitransmision::Entrada> Multitransmision::estadisticas() const {
  const auto copia = lista();
  std::vector<Entrada> r;
  r.reserve(copia->size());
  // Clients are read one after another, so the entries need not describe the same instant.
  for (const auto& par : *copia) r.push_back({par.destino, par.cliente->estadisticas()});
  return r;
}

bool Multitransmision::algunoTransmitiendo() const {
  const auto todas = estadisticas();
  return std::any_of(todas.begin(), todas.end(), [](const Entrada& e) {
    return e.estadisticas.estado.caso() == EstadoClienteRTMP::Caso::transmitiendo;
  });
}

const Multitransmision::EstadisticasPorDestino& Multitransmision::estadisticasPorDestino() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return estadisticasPorDestino_;
}

void Multitransmision::refrescar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  EstadisticasPorDestino nuevas;
  // With a repeated id the later client overwrites the earlier, whereas cliente() returns the
  // first: five clients, two sharing an id, give four entries.
  for (auto& e : estadisticas()) nuevas.insert_or_assign(e.destino.id, std::move(e.estadisticas));
  // The map starts empty, so a refresh without clients emits nothing.
  if (nuevas == estadisticasPorDestino_) return;
  estadisticasPorDestino_ = std::move(nuevas);
  cambioEstadisticas_.emitir(estadisticasPorDestino_);
}

}  // namespace travia
