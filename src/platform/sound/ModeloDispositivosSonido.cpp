/*
 * Keeps a copy of what the sound server offers and answers queries from it. Once the loop reports
 * a connection, alEstado subscribes to changes and pedirTodo asks for the full lists; the replies
 * and later events arrive on the sound thread and go through cambiar, which updates the maps under
 * cerrojo, raises version, wakes waiting getters and calls the observers. Getters go through
 * leerModelo and copy under the same lock. A model must be made through crear, because the loop
 * starts only in arrancar and subscriptions need a shared_ptr owner.
 */
#include "platform/sound/ModeloDispositivosSonido.h"

#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "platform/sound/BucleSonido.h"

namespace travia::plataforma {
namespace {

std::string texto(const char* c) { return c ? std::string(c) : std::string(); }

std::string propiedad(const pa_proplist* p, const char* clave) { return texto(pa_proplist_gets(p, clave)); }

// The whole text must be a number: "1234" gives 1234, while "12a", " 12", an empty text and a
// value too big for 64 bits give none.
std::optional<std::int64_t> numero(const std::string& t) {
  std::int64_t n = 0;
  const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (error != std::errc() || fin != t.data() + t.size() || t.empty()) return std::nullopt;
  return n;
}

}  // namespace

struct ModeloDispositivosSonido::Impl {
  explicit Impl(std::optional<std::string> s) : servidor(std::move(s)) {}

  // --- sound thread: fill and follow -------------------------------------
  void alEstado(detalle::BucleSonido::Estado estado, pa_context* c);
  void pedirTodo(pa_context* c);
  void terminarPedido();
  void cambiar(auto&& aplicar);
  void avisar();

  static void alSumidero(pa_context*, const pa_sink_info* i, int eol, void* yo);
  static void alFuente(pa_context*, const pa_source_info* i, int eol, void* yo);
  static void alEntrada(pa_context*, const pa_sink_input_info* i, int eol, void* yo);
  static void alServidor(pa_context*, const pa_server_info* i, void* yo);
  static void alEvento(pa_context* c, pa_subscription_event_type_t tipo, std::uint32_t indice, void* yo);

  const std::optional<std::string> servidor;
  int pedidosPendientes = 0;  // sound thread only

  // guards: lleno, the device maps, both defaults and version, waited on through cambio.
  std::mutex cerrojo;
  std::condition_variable cambio;
  // Never set back to false, so only getters called before the first fill or the first lost
  // connection have to wait for it.
  bool lleno = false;
  std::map<std::uint32_t, SumideroSonido> sumideros;
  std::map<std::uint32_t, FuenteSonido> fuentes;
  std::map<std::uint32_t, EntradaSumidero> entradas;
  std::string sumideroDef;
  std::string fuenteDef;
  std::uint64_t version = 0;

  // guards: observadores and siguienteId. Held while the observers run, so an observer must not observe or
  // drop a subscription from its callback; nothing does (the only observers count notices), so it need not be
  // recursive, and a re-entry now deadlocks at once instead of erasing from the map being walked.
  std::mutex cerrojoObservadores;
  std::map<std::uint64_t, std::function<void()>> observadores;
  std::uint64_t siguienteId = 1;

  // Last, so it stops (and no callback runs) before the state above goes.
  std::unique_ptr<detalle::BucleSonido> bucle;
};

// The lock is released before the notices go out, so a woken getter can take it at once, and
// cerrojo and cerrojoObservadores are not held together.
void ModeloDispositivosSonido::Impl::cambiar(auto&& aplicar) {
  {
    std::lock_guard guardia(cerrojo);
    aplicar();
    ++version;
  }
  cambio.notify_all();
  avisar();
}

void ModeloDispositivosSonido::Impl::avisar() {
  std::lock_guard guardia(cerrojoObservadores);
  // Holding the lock through the calls makes olvidar on another thread wait for them, so no
  // observer runs once its handle is gone.
  for (const auto& [id, observador] : observadores) observador();
}

void ModeloDispositivosSonido::Impl::alEstado(detalle::BucleSonido::Estado estado, pa_context* c) {
  using Estado = detalle::BucleSonido::Estado;
  if (estado == Estado::listo) {
    // Subscribing comes before listing: a change made while the lists are on their way then still
    // raises an event and is looked up again.
    pa_context_set_subscribe_callback(c, &Impl::alEvento, this);
    const auto mascara = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                             PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                             PA_SUBSCRIPTION_MASK_SERVER);
    if (auto* op = pa_context_subscribe(c, mascara, nullptr, nullptr)) pa_operation_unref(op);
    pedirTodo(c);
  } else if (estado == Estado::caido) {
    // A server that went away offers nothing until it is back.
    cambiar([&] {
      sumideros.clear();
      fuentes.clear();
      entradas.clear();
      sumideroDef.clear();
      fuenteDef.clear();
      lleno = true;
    });
  }
}

// Starts over on every connection, since an index from an earlier one may mean something else now.
// The clearing itself neither raises version nor calls observers; the replies do.
void ModeloDispositivosSonido::Impl::pedirTodo(pa_context* c) {
  {
    std::lock_guard guardia(cerrojo);
    sumideros.clear();
    fuentes.clear();
    entradas.clear();
  }
  pedidosPendientes = 0;
  // A null operation was never sent and gets no reply, so counting it would keep lleno from being
  // set. Replies run on this same thread and can't arrive until the counting is over.
  const auto contar = [&](pa_operation* op) {
    if (!op) return;
    ++pedidosPendientes;
    pa_operation_unref(op);
  };
  contar(pa_context_get_server_info(c, &Impl::alServidor, this));
  contar(pa_context_get_sink_info_list(c, &Impl::alSumidero, this));
  contar(pa_context_get_source_info_list(c, &Impl::alFuente, this));
  contar(pa_context_get_sink_input_info_list(c, &Impl::alEntrada, this));
  // With nothing sent no reply would ever set lleno, and getters would sit out their full wait.
  if (pedidosPendientes == 0) cambiar([&] { lleno = true; });
}

void ModeloDispositivosSonido::Impl::terminarPedido() {
  if (pedidosPendientes > 0 && --pedidosPendientes == 0) cambiar([&] { lleno = true; });
}

void ModeloDispositivosSonido::Impl::alSumidero(pa_context*, const pa_sink_info* i, int eol, void* datos) {
  auto* yo = static_cast<Impl*>(datos);
  // Nonzero is the end of the list or, when negative, an error; i holds nothing in either case.
  // Two outputs make three calls: two with 0 and a final one.
  if (eol != 0) {
    // The end of the first listing; replies to single look-ups end here too
    // and leave the count alone once it is zero.
    yo->terminarPedido();
    return;
  }
  SumideroSonido s{i->index, texto(i->name), texto(i->description), i->sample_spec.channels, i->sample_spec.rate,
                   texto(i->monitor_source_name)};
  yo->cambiar([&] { yo->sumideros[s.indice] = std::move(s); });
}

void ModeloDispositivosSonido::Impl::alFuente(pa_context*, const pa_source_info* i, int eol, void* datos) {
  auto* yo = static_cast<Impl*>(datos);
  if (eol != 0) {
    yo->terminarPedido();
    return;
  }
  std::string ruta = propiedad(i->proplist, "device.bus_path");
  if (ruta.empty()) ruta = propiedad(i->proplist, "sysfs.path");
  FuenteSonido f{i->index,
                 texto(i->name),
                 texto(i->description),
                 i->sample_spec.channels,
                 i->sample_spec.rate,
                 texto(pa_sample_format_to_string(i->sample_spec.format)),
                 i->monitor_of_sink != PA_INVALID_INDEX,
                 std::move(ruta)};
  yo->cambiar([&] { yo->fuentes[f.indice] = std::move(f); });
}

void ModeloDispositivosSonido::Impl::alEntrada(pa_context*, const pa_sink_input_info* i, int eol, void* datos) {
  auto* yo = static_cast<Impl*>(datos);
  if (eol != 0) {
    yo->terminarPedido();
    return;
  }
  // Filled by position, so the order must follow the struct's fields. A process id that is missing
  // or not a number leaves that field empty.
  EntradaSumidero e{i->index,
                    i->sink,
                    propiedad(i->proplist, PA_PROP_APPLICATION_NAME),
                    numero(propiedad(i->proplist, PA_PROP_APPLICATION_PROCESS_ID)),
                    propiedad(i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY),
                    propiedad(i->proplist, PA_PROP_MEDIA_NAME),
                    i->corked != 0};
  yo->cambiar([&] { yo->entradas[e.indice] = std::move(e); });
}

void ModeloDispositivosSonido::Impl::alServidor(pa_context*, const pa_server_info* i, void* datos) {
  auto* yo = static_cast<Impl*>(datos);
  // A failed query comes with null: the old defaults stay, yet the request still counts as
  // answered below.
  if (i) {
    yo->cambiar([&] {
      yo->sumideroDef = texto(i->default_sink_name);
      yo->fuenteDef = texto(i->default_source_name);
    });
  }
  yo->terminarPedido();
}

// An event carries only an index and a kind. Removals from the lists are applied at once; new or
// changed objects are asked for again, and the reply lands in the same callbacks as the listing.
// If the object has gone by then, the reply is an error and the maps stay as they are.
void ModeloDispositivosSonido::Impl::alEvento(pa_context* c, pa_subscription_event_type_t tipo, std::uint32_t indice,
                                              void* datos) {
  auto* yo = static_cast<Impl*>(datos);
  const auto instalacion = tipo & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const bool quitado = (tipo & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
  pa_operation* op = nullptr;
  switch (instalacion) {
    case PA_SUBSCRIPTION_EVENT_SINK:
      if (quitado) yo->cambiar([&] { yo->sumideros.erase(indice); });
      else op = pa_context_get_sink_info_by_index(c, indice, &Impl::alSumidero, yo);
      break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
      if (quitado) yo->cambiar([&] { yo->fuentes.erase(indice); });
      else op = pa_context_get_source_info_by_index(c, indice, &Impl::alFuente, yo);
      break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
      if (quitado) yo->cambiar([&] { yo->entradas.erase(indice); });
      else op = pa_context_get_sink_input_info(c, indice, &Impl::alEntrada, yo);
      break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
      op = pa_context_get_server_info(c, &Impl::alServidor, yo);
      break;
    default:
      break;
  }
  if (op) pa_operation_unref(op);
}

// --- public side -------------------------------------------------------------

std::shared_ptr<ModeloDispositivosSonido> ModeloDispositivosSonido::compartido() {
  // Never destroyed: a list asked for on a background queue may still be
  // reading it while the process exits and its statics go.
  static auto* cerrojo = new std::mutex;
  static auto* modelo = new std::shared_ptr<ModeloDispositivosSonido>;
  auto servidor = detalle::servidorSonido();
  std::lock_guard guardia(*cerrojo);
  // Made under the lock, so two first callers get the same model. One that is replaced lives on
  // for those still holding it.
  if (!*modelo || (*modelo)->servidor() != servidor) *modelo = crear(std::move(servidor));
  return *modelo;
}

std::shared_ptr<ModeloDispositivosSonido> ModeloDispositivosSonido::crear(std::optional<std::string> servidor) {
  std::shared_ptr<ModeloDispositivosSonido> modelo(new ModeloDispositivosSonido(std::move(servidor)));
  modelo->arrancar();
  return modelo;
}

ModeloDispositivosSonido::ModeloDispositivosSonido(std::optional<std::string> servidor)
    : impl_(std::make_unique<Impl>(std::move(servidor))) {}

void ModeloDispositivosSonido::arrancar() {
  Impl* impl = impl_.get();
  // Impl is complete before the thread can call back. A callback may come before this assignment
  // is done, so alEstado and what it calls must not use impl->bucle.
  impl_->bucle = std::make_unique<detalle::BucleSonido>(
      "quelmara.sonido.dispositivos", impl_->servidor, true,
      [impl](detalle::BucleSonido::Estado e, pa_context* c) { impl->alEstado(e, c); });
}

// Stops the loop while Impl is still whole, as its callbacks hold a plain pointer to it.
ModeloDispositivosSonido::~ModeloDispositivosSonido() { impl_->bucle.reset(); }

const std::optional<std::string>& ModeloDispositivosSonido::servidor() const noexcept { return impl_->servidor; }

detalle::BucleSonido& ModeloDispositivosSonido::bucle() { return *impl_->bucle; }

bool ModeloDispositivosSonido::conectado(std::chrono::milliseconds espera) { return impl_->bucle->esperarListo(espera); }

namespace {

template <typename T>
std::vector<T> valores(const std::map<std::uint32_t, T>& mapa) {
  std::vector<T> v;
  v.reserve(mapa.size());
  for (const auto& [indice, valor] : mapa) v.push_back(valor);
  return v;
}

}  // namespace

// The first getter waits for the first fill; a model without a server stops
// waiting as soon as its first attempt has failed.
template <typename F>
auto leerModelo(ModeloDispositivosSonido::Impl& impl, F&& leer) {
  impl.bucle->esperarPrimerIntento(ModeloDispositivosSonido::esperaInicial);
  std::unique_lock guardia(impl.cerrojo);
  // Only a connected model can expect a fill; any other answers with what it has. A timeout is not
  // reported: the getter returns what has arrived so far.
  if (impl.bucle->estado() == detalle::BucleSonido::Estado::listo)
    impl.cambio.wait_for(guardia, ModeloDispositivosSonido::esperaInicial, [&] { return impl.lleno; });
  // Still under the lock, and auto returns by value, so the caller gets a copy no later change can
  // touch.
  return leer();
}

std::vector<SumideroSonido> ModeloDispositivosSonido::sumideros() {
  return leerModelo(*impl_, [&] { return valores(impl_->sumideros); });
}
std::vector<FuenteSonido> ModeloDispositivosSonido::fuentes() {
  return leerModelo(*impl_, [&] { return valores(impl_->fuentes); });
}
std::vector<EntradaSumidero> ModeloDispositivosSonido::entradasSumidero() {
  return leerModelo(*impl_, [&] { return valores(impl_->entradas); });
}
std::string ModeloDispositivosSonido::sumideroPredeterminado() {
  return leerModelo(*impl_, [&] { return impl_->sumideroDef; });
}
std::string ModeloDispositivosSonido::fuentePredeterminada() {
  return leerModelo(*impl_, [&] { return impl_->fuenteDef; });
}
std::uint64_t ModeloDispositivosSonido::version() {
  return leerModelo(*impl_, [&] { return impl_->version; });
}

std::vector<FuenteSonido> ModeloDispositivosSonido::microfonos() {
  auto todas = fuentes();
  std::erase_if(todas, [](const FuenteSonido& f) { return f.esMonitor; });
  return todas;
}

std::optional<std::string> ModeloDispositivosSonido::monitorPredeterminado() {
  const auto nombre = sumideroPredeterminado();
  // Name and list are two snapshots; if the default output changed in between and the name is no
  // longer listed, the result is none.
  for (const auto& s : sumideros())
    if (s.nombre == nombre && !s.monitor.empty()) return s.monitor;
  return std::nullopt;
}

ModeloDispositivosSonido::Suscripcion ModeloDispositivosSonido::observar(std::function<void()> alCambiar) {
  std::lock_guard guardia(impl_->cerrojoObservadores);
  const auto id = impl_->siguienteId++;
  impl_->observadores.emplace(id, std::move(alCambiar));
  // The handle holds the model weakly, so it does not keep it alive and may outlive it.
  return Suscripcion(weak_from_this(), id);
}

void ModeloDispositivosSonido::olvidar(std::uint64_t id) {
  std::lock_guard guardia(impl_->cerrojoObservadores);
  impl_->observadores.erase(id);
}

ModeloDispositivosSonido::Suscripcion::~Suscripcion() {
  // The locked pointer may turn out to be the last owner, and the model is then destroyed here.
  if (auto modelo = modelo_.lock()) modelo->olvidar(id_);
}

ModeloDispositivosSonido::Suscripcion::Suscripcion(Suscripcion&& otra) noexcept
    : modelo_(std::move(otra.modelo_)), id_(std::exchange(otra.id_, 0)) {}

ModeloDispositivosSonido::Suscripcion& ModeloDispositivosSonido::Suscripcion::operator=(Suscripcion&& otra) noexcept {
  if (this != &otra) {
    // The handle's old subscription goes first; otherwise its observer would stay registered with
    // nothing left to remove it.
    if (auto modelo = modelo_.lock()) modelo->olvidar(id_);
    modelo_ = std::move(otra.modelo_);
    id_ = std::exchange(otra.id_, 0);
  }
  return *this;
}

}  // namespace travia::plataforma
