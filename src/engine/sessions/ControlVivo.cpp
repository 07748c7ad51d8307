#include "engine/sessions/ControlVivo.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#include "engine/MotorTravia.h"
#include "engine/sessions/AccesoLienzoRender.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "output/encoding/SesionCodificacion.h"
#include "output/recording/Grabador.h"
#include "platform/desktop/RevelarArchivo.h"
#include "platform/queues/ColaPrincipal.h"
#include "platform/unicode/Unicode.h"
#include "streaming/multistream/Multitransmision.h"

namespace travia {

namespace {

constexpr Orientacion kLienzos[] = {Orientacion::horizontal, Orientacion::vertical};
// At most this long, for all canvases together, for a recording's sound to reach the end of its picture when
// it stops.
constexpr std::chrono::milliseconds kEsperaSonidoFinal{1000};

// A file time as the recording badge shows it: 0:41, 1:02:03.
std::string tiempoGrabado(double segundos) {
  const auto total = static_cast<std::int64_t>(std::max(0.0, segundos));
  if (total >= 3600) return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

// What a recording's cut file is told as once the recording has stopped.
Redaccion textoCorte(const Grabador::Corte& corte) {
  return [corte] {
    if (corte.segundos)
      return T("La grabación «{0}» se cortó a los {1}: {2}", corte.archivo.string(), tiempoGrabado(*corte.segundos),
               corte.motivo());
    if (!corte.archivo.empty())
      return T("No se pudo crear la grabación «{0}»: {1}", corte.archivo.string(), corte.motivo());
    return T("No se pudo grabar: {0}", corte.motivo());
  };
}

std::vector<ControlVivo::ArchivoGrabacion> archivosDe(const Grabador& grabador) {
  std::vector<ControlVivo::ArchivoGrabacion> r;
  const auto cortes = grabador.cortes();
  for (const auto& a : grabador.archivos()) {
    const auto corte = std::ranges::find(cortes, a, &Grabador::Corte::archivo);
    r.push_back({a, corte == cortes.end() ? std::nullopt : std::optional(*corte)});
  }
  return r;
}

// With both canvases recorded a warning names the canvas its file belongs to.
Redaccion deLienzo(Orientacion lienzo, bool ambos, Redaccion texto) {
  if (!ambos) return texto;
  return [lienzo, texto = std::move(texto)] { return fmt::format("{}: {}", nombreLienzo(lienzo), texto()); };
}

// The cause of the warning that a destination has no key: one per destination, so storing one key leaves
// the others' warnings standing.
std::string causaSinClave(const Uuid& destino) { return "sin clave " + destino.texto(); }

// The cause of a canvas's warnings in one recording: each recording has its own, so a cut told after a stop
// is not taken back by the next recording's start.
std::string causaDeGrabacion(std::uint64_t numero, Orientacion lienzo) {
  return fmt::format("grabacion {} {}", numero, textoDe(lienzo));
}

Redaccion textoGuardada(const std::filesystem::path& archivo) {
  return [archivo] { return T("La grabación se guardó en {0}", archivo.string()); };
}

// What another thread has to tell goes through the main queue, where the engine is reached: a strong reference
// taken there cannot be the engine's last one and end it off its thread.
void enPrincipal(std::weak_ptr<MotorTravia> debil, std::function<void(MotorTravia&)> hacer) {
  plataforma::ColaPrincipal::async([debil = std::move(debil), hacer = std::move(hacer)] {
    if (auto motor = debil.lock()) hacer(*motor);
  });
}

}  // namespace

AjustesSalida ajustesGrabacion(const AjustesSalida& salida, Orientacion lienzo) {
  AjustesSalida a = salida;
  switch (salida.calidadGrabacion) {
    case CalidadGrabacionVivo::igualQueTransmision: break;
    case CalidadGrabacionVivo::alta:
      a.bitrateVideoKbps =
          std::max<std::int64_t>(salida.bitrateVideoKbps, lienzo == Orientacion::horizontal ? 12000 : 10000);
      a.bitrateAudioKbps = 256;
      a.perfil = PerfilVideoVivo::high;
      break;
    case CalidadGrabacionVivo::indistinguible:
      a.bitrateVideoKbps = std::max<std::int64_t>(salida.bitrateVideoKbps, 30000);
      a.bitrateAudioKbps = 320;
      a.perfil = PerfilVideoVivo::high;
      break;
  }
  return a;
}

FormatoGrabacion formatoGrabacion(FormatoGrabacionVivo formato) {
  switch (formato) {
    case FormatoGrabacionVivo::mov: return FormatoGrabacion::mov;
    case FormatoGrabacionVivo::mp4: return FormatoGrabacion::mp4;
    case FormatoGrabacionVivo::mp4Fragmentado: break;
  }
  return FormatoGrabacion::mp4Fragmentado;
}

std::string patronNombreGrabacion(Orientacion lienzo, bool ambosLienzos) {
  if (lienzo == Orientacion::vertical) return "yyyy-MM-dd HH-mm-ss 'vertical'";
  return ambosLienzos ? "yyyy-MM-dd HH-mm-ss 'horizontal'" : AjustesGrabador().formatoNombre;
}

std::shared_ptr<ControlVivo> ControlVivo::crear(const std::shared_ptr<MotorTravia>& motor, Revelar revelar) {
  if (!revelar) {
    revelar = [](const std::vector<std::filesystem::path>& archivos) {
      return plataforma::revelarArchivos(archivos) != plataforma::RevelacionArchivo::ninguna;
    };
  }
  std::shared_ptr<ControlVivo> control(new ControlVivo(motor, std::move(revelar)));
  control->clavesGuardadas_ =
      DestinoEmision::clavesGuardadas().conectar([debil = std::weak_ptr<ControlVivo>(control)](const Uuid& id) {
        plataforma::ColaPrincipal::async([debil, id] {
          if (auto c = debil.lock()) c->claveGuardada(id);
        });
      });
  motor->alDetener = [debil = std::weak_ptr<ControlVivo>(control)] {
    if (auto c = debil.lock()) c->detenerTodo();
  };
  return control;
}

ControlVivo::ControlVivo(std::weak_ptr<MotorTravia> motor, Revelar revelar)
    : motor_(std::move(motor)), revelar_(std::move(revelar)) {}

ControlVivo::~ControlVivo() = default;

void ControlVivo::iniciarTransmision() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor || motor->transmitiendo()) return;
  const Perfil& perfil = motor->perfil();

  std::vector<DestinoEmision> activos;
  for (const auto& d : perfil.destinos) {
    if (d.activo) activos.push_back(d);
  }
  if (activos.empty()) {
    motor->avisar([] { return T("Agrega al menos una plataforma en Ajustes > Emisión"); });
    motor->establecerMostrarAjustes(true);
    return;
  }
  // Every key is checked before anything is built: a start either builds everything it can or nothing.
  for (const auto& d : activos) {
    if (plataforma::recortarBlancos(d.clave()).empty()) {
      // Its cause is the missing key: it stands beside the warnings whose causes stand too, hiding none of
      // them, and goes once the key is typed.
      motor->avisarMientras(causaSinClave(d.id), [nombre = d.nombre] {
        return T("Falta la clave de transmisión de {0} (Ajustes > Emisión)", nombre);
      });
      sinClave_.insert(d.id);
      motor->establecerMostrarAjustes(true);
      return;
    }
  }

  descartesDestinos_.clear();
  for (Orientacion lienzo : kLienzos) {
    std::vector<DestinoMultitransmision> destinos;
    for (const auto& d : activos) {
      if (d.lienzo == lienzo)
        destinos.push_back({.id = d.id, .nombre = d.nombre, .servidor = d.servidor, .clave = d.clave()});
    }
    if (destinos.empty()) continue;
    if (lienzo == Orientacion::vertical && !perfil.video.verticalActivo) {
      motor->avisar([] { return T("Activa el lienzo vertical en Ajustes > Video para transmitir en vertical"); });
      continue;
    }
    auto multi = Multitransmision::crear(destinos);
    auto sesion =
        SesionCodificacion::crear(lienzo, accesoLienzo(motor->compositor().lienzo(lienzo)), perfil.salida, {multi});
    if (!sesion) {
      motor->avisar(
          [error = sesion.error()] { return T("No se pudo iniciar el codificador: {0}", error.descripcion()); });
      detenerTransmision();
      return;
    }
    seguirDestinos(*multi, lienzo);
    multitransmisiones_[lienzo] = std::move(multi);
    motor->sesiones().poner(TablaSesiones::clave(true, lienzo), std::move(*sesion));
  }

  EstadoVivo estado = motor->estadoVivo();
  estado.transmitiendo = !multitransmisiones_.empty();
  estado.inicioTransmision = estado.transmitiendo ? std::optional(std::chrono::system_clock::now()) : std::nullopt;
  motor->establecerEstadoVivo(estado);
  if (estado.transmitiendo && perfil.salida.grabarAlTransmitir && !estado.grabando) iniciarGrabacion();
}

void ControlVivo::claveGuardada(const Uuid& destino) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor || !sinClave_.contains(destino)) return;
  if (plataforma::recortarBlancos(DestinoEmision{.id = destino}.clave()).empty()) return;
  sinClave_.erase(destino);
  motor->retirarAviso(causaSinClave(destino));
}

void ControlVivo::seguirDestinos(const Multitransmision& multi, Orientacion lienzo) {
  struct Seguimiento {
    std::optional<EstadoClienteRTMP> estado;
    std::optional<std::int64_t> perdidosAlAtascarse;  // set while struggling
  };
  for (const auto& destino : multi.destinos()) {
    const auto cliente = multi.cliente(destino.id);
    if (!cliente) continue;
    // The client publishes its figures often; only a new state is news, and so is struggling, which is no
    // state of the client's: a stalled server leaves it "on air" while frames are lost.
    cliente->alCambiar([debil = weak_from_this(), nombre = cliente->nombre, id = destino.id, lienzo, propia = &multi,
                        s = Seguimiento{}](const EstadisticasClienteRTMP& e) mutable {
      auto control = debil.lock();
      if (!control) return;
      const auto caso = e.estado.caso();
      // A stopped show's destinations close after its encoder is gone, and a new show's may share their ids.
      const auto it = control->multitransmisiones_.find(lienzo);
      if (it != control->multitransmisiones_.end() && it->second.get() == propia)
        control->seguirDescartes(lienzo, id, caso);
      if (s.estado != e.estado) {
        s.estado = e.estado;
        // Why a connection ended comes before the redial it leads to.
        if (caso == EstadoClienteRTMP::Caso::reconectando && e.motivoReconexion)
          control->cambiosDestino_.emitir(nombre, (*e.motivoReconexion)());
        control->cambiosDestino_.emitir(nombre, e.estado.descripcion());
      }
      if (e.conDificultades() && !s.perdidosAlAtascarse) {
        // Counted from where the silence began, seconds before it shows: the frames shed meanwhile are the
        // outage's too.
        s.perdidosAlAtascarse =
            control->fotogramasPerdidos(lienzo, id, e) - (e.fotogramasPerdidos - e.perdidosAntesDelSilencio);
        control->cambiosDestino_.emitir(nombre, e.descripcion());
      } else if (s.perdidosAlAtascarse && caso == EstadoClienteRTMP::Caso::transmitiendo && !e.conDificultades() &&
                 !e.esperandoClave) {
        // Told once the show reaches the server again: until the key frame video waits for, its frames are
        // lost still.
        const auto perdidos = control->fotogramasPerdidos(lienzo, id, e) - *std::exchange(s.perdidosAlAtascarse, {});
        control->cambiosDestino_.emitir(
            nombre, T("El servidor responde de nuevo; {0} fotogramas perdidos mientras tanto", perdidos));
      } else if (caso == EstadoClienteRTMP::Caso::error || caso == EstadoClienteRTMP::Caso::desconectado) {
        s.perdidosAlAtascarse.reset();  // the end is told by the state
      }
      if (caso == EstadoClienteRTMP::Caso::error) control->terminarSiTodosFallaron();
    });
  }
}

void ControlVivo::seguirDescartes(Orientacion lienzo, const Uuid& destino, EstadoClienteRTMP::Caso caso) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto motor = motor_.lock();
  if (!motor) return;
  auto& ventana = descartesDestinos_[destino];
  switch (caso) {
    case EstadoClienteRTMP::Caso::conectando: ventana = {}; break;  // started again: its client counts anew too
    case EstadoClienteRTMP::Caso::transmitiendo:
      if (!ventana.desde) ventana.desde = motor->fotogramasDescartadosCodificador(lienzo, true);
      break;
    case EstadoClienteRTMP::Caso::error:
    case EstadoClienteRTMP::Caso::desconectado:
      if (ventana.desde && !ventana.hasta) ventana.hasta = motor->fotogramasDescartadosCodificador(lienzo, true);
      break;
    case EstadoClienteRTMP::Caso::reconectando: break;
  }
}

void ControlVivo::terminarSiTodosFallaron() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor || !motor->transmitiendo()) return;
  // A client's error is final (one that may still try says it is reconnecting); one not yet started says
  // it is disconnected, and one on air or connecting is still the show's.
  std::vector<std::pair<std::string, EstadoClienteRTMP>> razones;
  for (const auto& [lienzo, multi] : multitransmisiones_) {
    for (const auto& cliente : multi->clientesRTMP()) {
      const auto& estado = cliente->estadisticasPublicadas().estado;
      if (!estado.esError()) return;
      razones.emplace_back(cliente->nombre, estado);
    }
  }
  if (razones.empty()) return;
  detenerTransmision();
  // The destinations' reasons leave the status bar with the show and stand here, beside any other, until the
  // operator dismisses them: a cause of this show's own, which nothing takes back.
  motor->avisarMientras(fmt::format("transmision rechazada {}", ++transmisionesRechazadas_),
                        [razones = std::move(razones)] {
                          std::string texto = T("La transmisión se detuvo: todos los destinos fallaron");
                          for (const auto& [nombre, estado] : razones)
                            texto += fmt::format("\n{}: {}", nombre, estado.descripcion());
                          return texto;
                        });
}

std::int64_t ControlVivo::descartesAlAire(Orientacion lienzo, const Uuid& destino) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto motor = motor_.lock();
  const auto it = descartesDestinos_.find(destino);
  if (!motor || it == descartesDestinos_.end() || !it->second.desde) return 0;
  const auto hasta = it->second.hasta.value_or(motor->fotogramasDescartadosCodificador(lienzo, true));
  return std::max<std::int64_t>(0, hasta - *it->second.desde);
}

std::int64_t ControlVivo::fotogramasPerdidos(Orientacion lienzo, const Uuid& destino,
                                             const EstadisticasClienteRTMP& figuras) const {
  return figuras.fotogramasPerdidos + descartesAlAire(lienzo, destino);
}

void ControlVivo::detenerTransmision() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor) return;
  // Their figures as the show ends, read while their encoders still count what they dropped: the report of a
  // show that ended by itself still tells each destination.
  if (!multitransmisiones_.empty()) ultimaTransmision_ = destinosTransmision();
  // Out of the table first: from here on the mixer no longer feeds them.
  std::vector<std::shared_ptr<SesionCodificacion>> sesiones;
  for (Orientacion lienzo : kLienzos) {
    if (auto s = motor->sesiones().quitar(TablaSesiones::clave(true, lienzo))) sesiones.push_back(std::move(s));
  }
  // The last packets reach the multistreams while the encoders drain.
  for (const auto& s : sesiones) s->terminar();
  // Each multistream, and with it its clients, is held until every client has closed: a client let go at
  // once loses its last state (Desconectado) on the way to the main queue, so only the destinations still
  // held by chance told their end.
  for (const auto& [lienzo, multi] : multitransmisiones_) multi->terminar([multi] {});
  multitransmisiones_.clear();
  EstadoVivo estado = motor->estadoVivo();
  estado.transmitiendo = false;
  estado.inicioTransmision.reset();
  motor->establecerEstadoVivo(estado);
}

void ControlVivo::iniciarGrabacion() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor || motor->grabando()) return;
  ++numeroGrabacion_;
  sinEscribir_.clear();
  ultimaGrabacion_.clear();
  reserva_ = std::make_shared<plataforma::ReservaPlazoTerminar>(kPlazoGrabaciones);
  const Perfil& perfil = motor->perfil();
  const bool ambos = perfil.salida.grabarAmbosLienzos && perfil.video.verticalActivo;
  ambosLienzos_ = ambos;
  std::vector<Orientacion> lienzos;
  if (ambos) {
    lienzos.assign(std::begin(kLienzos), std::end(kLienzos));
  } else {
    lienzos.push_back(perfil.salida.lienzoGrabacion);
  }
  const std::filesystem::path carpeta(perfil.salida.carpetaGrabacion);
  std::error_code ec;
  // Made where the recorders write, which a relative path is not.
  std::filesystem::create_directories(carpetaGrabacionesEfectiva(carpeta), ec);

  for (Orientacion lienzo : lienzos) {
    AjustesGrabador ajustes;
    ajustes.carpeta = carpeta;
    ajustes.formato = formatoGrabacion(perfil.salida.formatoGrabacion);
    ajustes.formatoNombre = patronNombreGrabacion(lienzo, ambos);
    auto grabador = std::make_shared<Grabador>(ajustes);
    // A recording that cannot be written must not go on unseen while the show streams on.
    grabador->alError = [debil = motor_, causa = causaGrabacion(lienzo), lienzo, ambos](Redaccion texto) {
      enPrincipal(debil, [causa, texto = deLienzo(lienzo, ambos, std::move(texto))](MotorTravia& m) {
        m.avisarMientras(causa, texto);
      });
    };
    grabador->alDejarDeEscribir = [debil = weak_from_this(), lienzo, g = std::weak_ptr<Grabador>(grabador)] {
      plataforma::ColaPrincipal::async([debil, lienzo, g] {
        auto control = debil.lock();
        auto esteGrabador = g.lock();
        if (control && esteGrabador) control->grabadorSinEscribir(lienzo, esteGrabador);
      });
    };
    auto sesion = SesionCodificacion::crear(lienzo, accesoLienzo(motor->compositor().lienzo(lienzo)),
                                            ajustesGrabacion(perfil.salida, lienzo), {grabador});
    if (!sesion) {
      motor->avisar(
          [error = sesion.error()] { return T("No se pudo iniciar la grabación: {0}", error.descripcion()); });
      detenerGrabacion();
      return;
    }
    grabadores_[lienzo] = std::move(grabador);
    motor->sesiones().poner(TablaSesiones::clave(false, lienzo), std::move(*sesion));
  }

  EstadoVivo estado = motor->estadoVivo();
  estado.grabando = true;
  estado.grabacionPausada = false;
  estado.inicioGrabacion = std::chrono::system_clock::now();
  motor->establecerEstadoVivo(estado);
}

void ControlVivo::pararGrabacion(bool porElOperador) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  // Ended while still in the table: the mixer goes on feeding them until their sound reaches the end of
  // their picture, which it mixes a tenth of a second behind.
  std::vector<std::shared_ptr<SesionCodificacion>> sesiones;
  if (motor) {
    for (Orientacion lienzo : kLienzos) {
      if (auto s = motor->sesiones().sesion(TablaSesiones::clave(false, lienzo))) sesiones.push_back(std::move(s));
    }
  }
  for (const auto& s : sesiones) s->soltarLienzo();
  // One budget for all: the waits overlap, so the main queue is held about as long as the slowest.
  const auto limite = std::chrono::steady_clock::now() + kEsperaSonidoFinal;
  for (const auto& s : sesiones) {
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (!s->terminar(std::max(queda, std::chrono::milliseconds(1)))) {
      fmt::print(stderr, "{}\n",
                 T("{0}: la grabación termina sin el sonido de sus últimos fotogramas; el mezclador no llegó a tiempo.",
                   nombreLienzo(s->orientacion)));
    }
  }
  std::vector<GrabadorLienzo> grabadores;
  for (auto& [lienzo, g] : grabadores_) grabadores.push_back({lienzo, std::move(g)});
  grabadores_.clear();
  sinEscribir_.clear();
  if (!grabadores.empty()) {
    ultimaGrabacion_.clear();
    for (const auto& g : grabadores) std::ranges::move(archivosDe(*g.grabador), std::back_inserter(ultimaGrabacion_));
  }
  if (motor) {
    for (Orientacion lienzo : kLienzos) motor->sesiones().quitar(TablaSesiones::clave(false, lienzo));
    EstadoVivo estado = motor->estadoVivo();
    estado.grabando = false;
    estado.grabacionPausada = false;
    estado.inicioGrabacion.reset();
    motor->establecerEstadoVivo(estado);
  }
  if (!grabadores.empty()) terminarGrabadores(std::move(grabadores), std::move(reserva_), porElOperador);
  reserva_.reset();
}

void ControlVivo::grabadorSinEscribir(Orientacion lienzo, const std::shared_ptr<Grabador>& grabador) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto it = grabadores_.find(lienzo);
  if (it == grabadores_.end() || it->second != grabador) return;  // a recording already stopped
  sinEscribir_.insert(lienzo);
  // While one canvas still writes the recording goes on, its failure standing; with none, a badge counting
  // on would tell the operator a recording runs that writes nothing.
  if (sinEscribir_.size() == grabadores_.size()) pararGrabacion(false);
}

std::string ControlVivo::causaGrabacion(Orientacion lienzo) const { return causaDeGrabacion(numeroGrabacion_, lienzo); }

void ControlVivo::terminarGrabadores(std::vector<GrabadorLienzo> grabadores,
                                     std::shared_ptr<plataforma::ReservaPlazoTerminar> reserva, bool revelar) {
  {
    std::lock_guard guardia(pendientes_->cerrojo);
    for (const auto& g : grabadores) {
      for (const auto& a : g.grabador->archivos()) pendientes_->archivos.insert(a);
    }
  }
  finalizando_->entrar();
  ++grabacionesPorTerminar_;
  revelar = revelar && revelarGrabaciones_ && revelar_;
  std::thread([grabadores = std::move(grabadores), numero = numeroGrabacion_, ambos = ambosLienzos_,
               grupo = finalizando_, pendientes = pendientes_, revelarArchivo = revelar ? revelar_ : Revelar{},
               debil = weak_from_this(), reserva = std::move(reserva)]() mutable {
    // One after the other: terminar returns once the file is finished and patched, and its cut told as the
    // finished file holds it.
    std::vector<GrabacionLienzo> lienzos;
    std::vector<std::filesystem::path> archivos;
    std::vector<std::filesystem::path> enteros;
    for (const auto& [lienzo, g] : grabadores) {
      const auto antes = g->archivos();
      g->terminar();
      {
        std::lock_guard guardia(pendientes->cerrojo);
        for (const auto& a : antes) pendientes->archivos.erase(a);
      }
      // A cut may be of a file that was never made, so the cuts are told from the recorder's own list.
      auto& hecho = lienzos.emplace_back(GrabacionLienzo{lienzo, archivosDe(*g), g->cortes()});
      for (const auto& a : hecho.archivos) {
        archivos.push_back(a.ruta);
        if (!a.corte) enteros.push_back(a.ruta);
      }
    }
    grabadores.clear();
    reserva.reset();
    // Revealing asks the desktop over its bus and may wait for it, so it stays on this thread.
    const auto mostrado = enteros.empty() ? archivos : enteros;
    const bool fallida = revelarArchivo && !mostrado.empty() && !revelarArchivo(mostrado);
    plataforma::ColaPrincipal::async([debil, numero, ambos, lienzos = std::move(lienzos), fallida] {
      if (auto control = debil.lock()) control->grabacionTerminada(numero, ambos, lienzos, fallida);
    });
    grupo->salir();
  }).detach();
}

void ControlVivo::grabacionTerminada(std::uint64_t numero, bool ambos, const std::vector<GrabacionLienzo>& lienzos,
                                     bool revelacionFallida) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  --grabacionesPorTerminar_;
  if (numero == numeroGrabacion_ && grabadores_.empty()) {
    ultimaGrabacion_.clear();
    for (const auto& l : lienzos) std::ranges::copy(l.archivos, std::back_inserter(ultimaGrabacion_));
  }
  auto motor = motor_.lock();
  if (!motor) return;
  bool cortada = false;
  std::vector<std::filesystem::path> enteros;
  for (const auto& l : lienzos) {
    // The failure told while recording becomes what the stopped recording left: it stands, in the same place,
    // until the operator dismisses it.
    for (const auto& c : l.cortes)
      motor->avisarMientras(causaDeGrabacion(numero, l.lienzo), deLienzo(l.lienzo, ambos, textoCorte(c)));
    cortada = cortada || !l.cortes.empty();
    for (const auto& a : l.archivos) {
      if (!a.corte) enteros.push_back(a.ruta);
    }
  }
  if (cortada) {
    // Beside the cut, what was kept whole: a note of its own would hide the cut until dismissed.
    for (const auto& l : lienzos) {
      for (const auto& a : l.archivos) {
        if (!a.corte)
          motor->avisarMientras(fmt::format("grabacion {} guardada {}", numero, a.ruta.string()),
                                deLienzo(l.lienzo, ambos, textoGuardada(a.ruta)));
      }
    }
  } else if (revelacionFallida && !enteros.empty()) {
    // Nothing on this desktop could show them: the operator still learns where the files are.
    motor->avisar([enteros] {
      std::string texto;
      for (const auto& a : enteros) texto += (texto.empty() ? "" : "\n") + textoGuardada(a)();
      return texto;
    });
  }
}

void ControlVivo::noRevelarGrabaciones() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  revelarGrabaciones_ = false;
}

void ControlVivo::alternarPausaGrabacion() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto motor = motor_.lock();
  if (!motor) return;
  EstadoVivo estado = motor->estadoVivo();
  for (const auto& [lienzo, g] : grabadores_) {
    if (estado.grabacionPausada) {
      g->reanudar();
    } else {
      g->pausar();
    }
  }
  estado.grabacionPausada = !estado.grabacionPausada;
  motor->establecerEstadoVivo(estado);
}

std::vector<std::filesystem::path> ControlVivo::archivosGrabados() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::vector<std::filesystem::path> r;
  for (const auto& [lienzo, g] : grabadores_) {
    const auto a = g->archivos();
    r.insert(r.end(), a.begin(), a.end());
  }
  return r;
}

bool ControlVivo::terminandoGrabaciones() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return grabacionesPorTerminar_ > 0;
}

std::vector<ControlVivo::DestinoTransmision> ControlVivo::destinosTransmision() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (multitransmisiones_.empty()) return ultimaTransmision_;
  std::vector<DestinoTransmision> r;
  for (const auto& [lienzo, multi] : multitransmisiones_) {
    for (const auto& e : multi->estadisticas())
      r.push_back({lienzo, e.destino.nombre, e.estadisticas, fotogramasPerdidos(lienzo, e.destino.id, e.estadisticas)});
  }
  return r;
}

std::vector<ControlVivo::ArchivoGrabacion> ControlVivo::archivosGrabacion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (grabadores_.empty()) return ultimaGrabacion_;
  std::vector<ArchivoGrabacion> r;
  for (const auto& [lienzo, g] : grabadores_) std::ranges::move(archivosDe(*g), std::back_inserter(r));
  return r;
}

std::vector<std::filesystem::path> ControlVivo::detenerTodo(std::chrono::milliseconds limite) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  detenerTransmision();
  detenerGrabacion();
  std::vector<std::filesystem::path> sinTerminar;
  if (!finalizando_->esperar(limite)) {
    std::lock_guard guardia(pendientes_->cerrojo);
    sinTerminar.assign(pendientes_->archivos.begin(), pendientes_->archivos.end());
    for (const auto& a : sinTerminar) {
      fmt::print(stderr, "{}\n", T("No se pudo terminar la grabación «{0}»", a.string()));
    }
  }
  return sinTerminar;
}

}  // namespace travia
