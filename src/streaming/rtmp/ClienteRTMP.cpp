#include "streaming/rtmp/ClienteRTMP.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "foundation/Idioma.h"
#include "platform/bytes/OrdenBytes.h"
#include "platform/clock/RelojHost.h"
#include "platform/net/ConexionRed.h"
#include "platform/queues/ColaPrincipal.h"
#include "streaming/rtmp/ComandosServidorRTMP.h"
#include "streaming/rtmp/EtiquetasFLVRTMP.h"

namespace travia {

using plataforma::CausaTls;
using plataforma::ColaPrincipal;
using plataforma::ConexionRed;
using plataforma::ErrorRed;
using plataforma::EstadoConexionRed;
using plataforma::TipoErrorRed;

namespace {

constexpr std::uint8_t kCanalControl = 2;
constexpr std::uint8_t kCanalComandos = 3;
constexpr std::uint8_t kCanalAudio = 4;  // also publish
constexpr std::uint8_t kCanalDatos = 5;
constexpr std::uint8_t kCanalVideo = 6;
constexpr std::int64_t kTamanoLote = 65535;
// A publication the server ends sooner than this after it began was cut, not lost to a passing fault: a server
// that refuses what it gets (frames longer than it admits, a bitrate above its limit) accepts each one and
// ends it within seconds, and the redial, which goes through, sets the attempt counter back.
constexpr double kSegundosCorteTemprano = 30;

double segundosMonotonicos() { return static_cast<double>(plataforma::ahoraNs()) / 1e9; }

// A control message's one 32-bit field; 0 when the peer sent too few bytes.
std::uint32_t be32(const Bytes& b) { return plataforma::LectorBytes(b).u32(); }

Bytes cuerpoBE32(std::uint32_t v) {
  Bytes b;
  plataforma::agregarBE32(b, v);
  return b;
}

std::string minusculas(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Each known cause names what the operator can do about it; any other keeps OpenSSL's own words, the only
// account of it there is.
Redaccion mensajeTls(const ErrorRed& error) {
  switch (error.causaTls) {
    case CausaTls::certificadoNoConfiable:
      return [] {
        return T(
            "No se pudo establecer la conexión segura (TLS): el certificado del servidor no es de confianza "
            "(autofirmado o de una autoridad que este equipo no conoce)");
      };
    case CausaTls::certificadoDeOtroNombre:
      return [] {
        return T(
            "No se pudo establecer la conexión segura (TLS): el certificado del servidor no es para la "
            "dirección escrita");
      };
    case CausaTls::sinTls:
      return [] {
        return T(
            "No se pudo establecer la conexión segura (TLS): el servidor no usa TLS en ese puerto (prueba "
            "con rtmp:// o con el puerto de RTMPS)");
      };
    case CausaTls::tiempoAgotado:
      // Not a sign the server lacks TLS: a busy one that spoke it a minute ago runs out of time too, and the
      // advice to leave TLS would send the stream key unencrypted.
      return [] { return T("No se pudo establecer la conexión segura (TLS): el servidor no la completó a tiempo"); };
    case CausaTls::cerradaEnSaludo:
      return [] {
        return T("No se pudo establecer la conexión segura (TLS): el servidor cerró la conexión durante el saludo");
      };
    case CausaTls::otra: break;
  }
  if (error.detalle.empty()) return [] { return T("No se pudo establecer la conexión segura (TLS) con el servidor"); };
  return [detalle = error.detalle] {
    return T("No se pudo establecer la conexión segura (TLS) con el servidor: {0}", detalle);
  };
}

}  // namespace

std::string EstadoClienteRTMP::descripcion() const {
  switch (caso_) {
    case Caso::reconectando: return T("Reconectando (intento {0} de {1})…", intento_, maximo_);
    case Caso::error: return mensaje();
    case Caso::desconectado: return T("Desconectado");
    case Caso::conectando: return T("Conectando…");
    case Caso::transmitiendo: return T("Transmitiendo");
  }
  return {};
}

std::string EstadisticasClienteRTMP::descripcion() const {
  if (conDificultades()) return T("Sin respuesta del servidor desde hace {0} s", static_cast<int>(segundosSinAcuse));
  if (estado.caso() == EstadoClienteRTMP::Caso::reconectando && motivoReconexion) {
    return T("{0}. Reconectando (intento {1} de {2})…", (*motivoReconexion)(), estado.intento(), estado.maximo());
  }
  return estado.descripcion();
}

std::shared_ptr<ClienteRTMP> ClienteRTMP::crear(std::string servidor, std::string clave, std::string nombre,
                                                OpcionesClienteRTMP opciones) {
  return std::shared_ptr<ClienteRTMP>(
      new ClienteRTMP(std::move(servidor), std::move(clave), std::move(nombre), std::move(opciones)));
}

ClienteRTMP::ClienteRTMP(std::string servidorTexto, std::string claveTexto, std::string nombreTexto,
                         OpcionesClienteRTMP o)
    : nombre(nombreTexto.empty() ? servidorTexto : nombreTexto),
      servidor(std::move(servidorTexto)),
      clave(std::move(claveTexto)),
      opciones(o),
      // The given name only: an address typed in place of a name may carry the
      // stream key, and queue labels show up in thread lists and error reports.
      cola_("quelmara.travia.rtmp." + nombreTexto) {}

ClienteRTMP::~ClienteRTMP() {
  temporizador_.cancelar();
  if (conexion_) conexion_->cancelar();
  if (abandonada_) abandonada_->abortar();
}

template <class F>
void ClienteRTMP::enCola(F&& f) {
  cola_.async([debil = weak_from_this(), f = std::forward<F>(f)]() mutable {
    if (auto yo = debil.lock()) f(*yo);
  });
}

void ClienteRTMP::empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) {
  enCola([video, audio](ClienteRTMP& yo) { yo.empezarEnCola(video, audio); });
}

void ClienteRTMP::enviar(const Paquete& paquete) {
  enCola([paquete](ClienteRTMP& yo) mutable { yo.enviarEnCola(std::move(paquete)); });
}

void ClienteRTMP::pedirClaveCon(std::function<void()> pedirClave) {
  enCola([pedirClave = std::move(pedirClave)](ClienteRTMP& yo) mutable { yo.pedirClave_ = std::move(pedirClave); });
}

void ClienteRTMP::terminar(std::function<void()> alTerminar) {
  // Held strongly: an owner may let go right after asking, and the stop must still happen.
  cola_.async([yo = shared_from_this(), cb = std::move(alTerminar)]() mutable { yo->terminarEnCola(std::move(cb)); });
}

EstadisticasClienteRTMP ClienteRTMP::estadisticas() const {
  std::lock_guard lock(candado_);
  return instantanea_;
}

EstadoClienteRTMP ClienteRTMP::estado() const {
  std::lock_guard lock(candado_);
  return instantanea_.estado;
}

void ClienteRTMP::modificar(const std::function<void(EstadisticasClienteRTMP&)>& cambio) {
  std::lock_guard lock(candado_);
  cambio(instantanea_);
}

void ClienteRTMP::fijarEstado(EstadoClienteRTMP estado, Redaccion motivo) {
  modificar([&](EstadisticasClienteRTMP& e) {
    e.estado = std::move(estado);
    e.motivoReconexion = motivo ? std::make_shared<const Redaccion>(std::move(motivo)) : nullptr;
  });
}

void ClienteRTMP::publicar() {
  ColaPrincipal::async([debil = weak_from_this(), copia = estadisticas()] {
    auto yo = debil.lock();
    if (!yo) return;
    if (yo->publicadas_ != copia) yo->publicadas_ = copia;
    if (yo->alCambiar_) yo->alCambiar_(copia);
  });
}

// ---- lifecycle ----

void ClienteRTMP::empezarEnCola(ConfigVideoCodificada video, ConfigAudioCodificada audio) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (activo_) return;
  // A start right after an end: that end is told first, and its connections settle no more into this one.
  if (finPendiente_) anunciarFin(*std::exchange(finPendiente_, std::nullopt));
  ++sesion_;
  video_ = std::move(video);
  audio_ = std::move(audio);
  auto direccion = DireccionRTMP::interpretar(servidor, clave);
  if (!direccion) {
    fijarEstado(EstadoClienteRTMP::error(
        [] { return T("La dirección del servidor no es válida (debe empezar con rtmp:// o rtmps://)"); }));
    publicar();
    return;
  }
  if (direccion->clave.empty()) {
    fijarEstado(EstadoClienteRTMP::error([] { return T("Falta la clave de transmisión"); }));
    publicar();
    return;
  }
  direccion_ = std::move(direccion);
  activo_ = true;
  finalizando_ = false;
  yaTransmitio_ = false;
  intentosReconexion_ = 0;
  cortesTempranos_ = 0;
  inicioTransmision_.reset();
  modificar([](EstadisticasClienteRTMP& e) { e = EstadisticasClienteRTMP{}; });
  iniciarTemporizador();
  conectar();
}

void ClienteRTMP::conectar() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (!activo_ || !direccion_) return;
  ++generacion_;
  cerrarConexion();
  bytesDados_ = 0;
  fase_ = Fase::handshakeS0S1;
  bufHandshake_.clear();
  lector_ = ComandosServidorRTMP::lector();
  troceador_ = TroceadorChunksRTMP{};
  bytesRecibidos_ = 0;
  ultimoAcuse_ = 0;
  ventanaEnviada_ = 0;
  transaccion_ = 0;
  publishEnviado_ = false;
  vaciarCola();
  if (intentosReconexion_ == 0) {
    fijarEstado(EstadoClienteRTMP::conectando());
    publicar();
  }

  const double limite = opciones.segundosLimiteConexion;
  const int segundosTcp = std::isnan(limite) ? 3 : static_cast<int>(std::clamp(limite, 3.0, 30.0));
  plataforma::OpcionesConexionRed o;
  o.host = direccion_->host;
  o.puerto = direccion_->puerto == 0 ? 1935 : direccion_->puerto;
  o.tls = direccion_->seguro;
  o.limiteConexion = std::chrono::seconds(segundosTcp);
  o.inactividadKeepAlive = std::chrono::seconds(10);
  o.limiteNoEnviados = static_cast<std::size_t>(
      ColaEnvioRTMP::presupuesto(video_ ? video_->bitrateKbps : 6000, audio_ ? audio_->bitrateKbps : 160));
  conexion_ = ConexionRed::crear(cola_.enviador(), std::move(o));
  const auto gen = generacion_;
  conexion_->alCambiarEstado([debil = weak_from_this(), gen](EstadoConexionRed e, const std::optional<ErrorRed>& err) {
    auto yo = debil.lock();
    if (!yo || yo->generacion_ != gen) return;
    yo->cambioConexion(e, err);
  });
  conexion_->iniciar();

  cola_.despuesDe(limite, [debil = weak_from_this(), gen] {
    auto yo = debil.lock();
    if (!yo || yo->generacion_ != gen) return;
    switch (yo->fase_) {
      case Fase::handshakeS0S1:
        // Connected, but the secure connection is what did not finish in time.
        if (yo->conexion_ && yo->conexion_->enSaludoTls()) {
          yo->falla(mensajeTls({TipoErrorRed::tls, {}, CausaTls::tiempoAgotado}));
          break;
        }
        [[fallthrough]];
      case Fase::handshakeS2:
      case Fase::conectandoApp:
      case Fase::creandoFlujo:
        yo->falla([] { return T("No se pudo conectar al servidor (no respondió a tiempo)"); });
        break;
      case Fase::publicando:
        yo->falla([] { return T("El servidor no aceptó la transmisión (revisa la clave de transmisión)"); });
        break;
      default:
        break;
    }
  });
}

void ClienteRTMP::cambioConexion(EstadoConexionRed estado, const std::optional<ErrorRed>& error) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (estado == EstadoConexionRed::lista) {
    soltarAbandonada();
    // C0 and C1: version 3, our uptime in ms, four zero bytes, random filler.
    Bytes c0c1;
    c0c1.reserve(1537);
    c0c1.push_back(0x03);
    plataforma::agregarBE32(c0c1, static_cast<std::uint32_t>(plataforma::ahoraNs() / 1000000));
    plataforma::agregarBE32(c0c1, 0);
    std::random_device azar;
    while (c0c1.size() < 1537) {
      const auto v = azar();
      for (int k = 0; k < 4 && c0c1.size() < 1537; ++k) c0c1.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    mandarCrudo(std::move(c0c1));
    recibirSiguiente();
  } else if (estado == EstadoConexionRed::fallida) {
    if (fase_ != Fase::cerrando) falla(mensajeError(error.value_or(ErrorRed{})));
  }
}

Redaccion ClienteRTMP::mensajeError(const ErrorRed& error) const {
  switch (error.tipo) {
    case TipoErrorRed::tls: return mensajeTls(error);
    case TipoErrorRed::resolucion:
      return [] { return T("No se pudo conectar al servidor (no se encontró la dirección)"); };
    case TipoErrorRed::otro: break;
  }
  if (fase_ == Fase::transmitiendo) {
    switch (error.causaRed) {
      case plataforma::CausaRed::reiniciada:
        return [] { return T("Se perdió la conexión con el servidor: el servidor o la red la cortó de golpe"); };
      case plataforma::CausaRed::tiempoAgotado:
        return
            [] { return T("Se perdió la conexión con el servidor: dejó de responder y se agotó el tiempo de espera"); };
      case plataforma::CausaRed::otra: break;
    }
    return [] { return T("Se perdió la conexión con el servidor"); };
  }
  return [] { return T("No se pudo conectar al servidor"); };
}

void ClienteRTMP::falla(Redaccion texto, bool propia) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (fase_ == Fase::inactiva) return;
  if (fase_ == Fase::transmitiendo) {
    const bool temprano = !propia && segundosMonotonicos() - inicioPublicacion_ < kSegundosCorteTemprano;
    cortesTempranos_ = temprano ? cortesTempranos_ + 1 : 0;
  }
  ++generacion_;
  cerrarConexion();
  fase_ = Fase::inactiva;
  vaciarCola();
  if (finalizando_) {
    terminarYAvisar(EstadoClienteRTMP::desconectado());
    return;
  }
  const bool reintentar = activo_ && opciones.reconectarAutomaticamente &&
                          (yaTransmitio_ || opciones.reintentarConexionInicial || intentosReconexion_ >= 1) &&
                          intentosReconexion_ < opciones.reintentosMaximos;
  if (reintentar) {
    ++intentosReconexion_;
    // Each publication went through, so the counter stays at 1: the operator learns it keeps happening here.
    if (cortesTempranos_ >= 2) {
      texto = [n = cortesTempranos_, ultima = std::move(texto)] {
        return T("El servidor acepta la transmisión y la corta poco después ({0} veces seguidas). La última vez: {1}",
                 n, ultima());
      };
    }
    fijarEstado(EstadoClienteRTMP::reconectando(intentosReconexion_, opciones.reintentosMaximos), std::move(texto));
    publicar();
    cola_.despuesDe(opciones.segundosEntreReintentos, [debil = weak_from_this(), gen = generacion_] {
      auto yo = debil.lock();
      if (yo && yo->activo_ && yo->generacion_ == gen) yo->conectar();
    });
    return;
  }
  activo_ = false;
  if (intentosReconexion_ > 0) texto = [antes = std::move(texto)] { return T("No se pudo reconectar: {0}", antes()); };
  terminarYAvisar(EstadoClienteRTMP::error(std::move(texto)));
}

void ClienteRTMP::terminarEnCola(std::function<void()> alTerminar) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (!activo_ && fase_ == Fase::inactiva) {
    if (alTerminar) ColaPrincipal::async(std::move(alTerminar));
    return;
  }
  activo_ = false;
  alTerminarCallback_ = std::move(alTerminar);
  // An owner may let go right after asking; the client lives until it has closed, and not a moment
  // longer: a drain timer holding it would keep its thread running past the end of the process.
  mantenerVivo_ = shared_from_this();
  if (fase_ != Fase::transmitiendo) {
    cerrarDelTodo();
    return;
  }
  finalizando_ = true;
  bombear();
  cola_.despuesDe(opciones.segundosVaciadoAlTerminar, [debil = weak_from_this()] {
    auto yo = debil.lock();
    if (yo && yo->finalizando_) {
      yo->finalizando_ = false;
      yo->cerrarDelTodo();
    }
  });
}

void ClienteRTMP::cerrarDelTodo() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if ((fase_ == Fase::transmitiendo || fase_ == Fase::cerrando) && conexion_ && direccion_) {
    fase_ = Fase::cerrando;
    mandarComando({ValorAMF0::deCadena("FCUnpublish"), ValorAMF0::deNumero(++transaccion_), ValorAMF0::nulo(),
                   ValorAMF0::deCadena(direccion_->clave)},
                  kCanalComandos, 0);
    mandarComando({ValorAMF0::deCadena("deleteStream"), ValorAMF0::deNumero(++transaccion_), ValorAMF0::nulo(),
                   ValorAMF0::deNumero(idFlujo_)},
                  kCanalComandos, 0);
    const auto gen = generacion_;
    conexion_->enviarFinal({}, [debil = weak_from_this(), gen](const std::optional<ErrorRed>&) {
      auto yo = debil.lock();
      if (!yo || yo->generacion_ != gen) return;
      yo->cola_.despuesDe(0.2, [debil, gen] {
        if (auto yo2 = debil.lock()) yo2->cerrarConexionYDesconectar(gen);
      });
    });
    cola_.despuesDe(3.0, [debil = weak_from_this(), gen] {
      if (auto yo = debil.lock()) yo->cerrarConexionYDesconectar(gen);
    });
    return;
  }
  ++generacion_;
  cerrarConexion();
  terminarYAvisar(EstadoClienteRTMP::desconectado());
}

void ClienteRTMP::cerrarConexionYDesconectar(std::uint64_t gen) {
  if (generacion_ != gen) return;
  ++generacion_;
  cerrarConexion();
  terminarYAvisar(EstadoClienteRTMP::desconectado());
}

void ClienteRTMP::soltarAbandonada() {
  if (auto abandonada = std::exchange(abandonada_, nullptr)) {
    cerrarYLiquidar(abandonada, std::exchange(finesAbandonada_, {}), true);
  }
}

void ClienteRTMP::cerrarConexion(bool reiniciar) {
  if (auto conexion = std::exchange(conexion_, nullptr))
    cerrarYLiquidar(conexion, colaEnvio_.soltarPorConfirmar(), reiniciar);
}

void ClienteRTMP::cerrarYLiquidar(const std::shared_ptr<ConexionRed>& conexion, std::deque<std::uint64_t> fines,
                                  bool reiniciar) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  ConexionRed::AlConfirmar alCerrar;
  if (!fines.empty()) {
    ++liquidacionesPendientes_;
    alCerrar = [debil = weak_from_this(), sesion = sesion_, fines = std::move(fines)](std::uint64_t confirmados) {
      if (auto yo = debil.lock()) yo->liquidar(sesion, fines, confirmados);
    };
  }
  if (reiniciar) {
    conexion->abortar(std::move(alCerrar));
  } else {
    conexion->cancelar(std::move(alCerrar));
  }
}

void ClienteRTMP::liquidar(std::uint64_t sesion, const std::deque<std::uint64_t>& fines, std::uint64_t confirmados) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  --liquidacionesPendientes_;
  if (sesion == sesion_) {
    // What the server's system acknowledged reached it, though the connection died after (a reset does not
    // take back what the server already has); the rest never will.
    const auto enviados =
        static_cast<int>(std::ranges::count_if(fines, [&](std::uint64_t f) { return f <= confirmados; }));
    const auto perdidos = static_cast<int>(fines.size()) - enviados;
    modificar([&](EstadisticasClienteRTMP& e) {
      e.fotogramasEnviados += enviados;
      e.fotogramasPerdidos += perdidos;
    });
  }
  if (liquidacionesPendientes_ == 0 && finPendiente_) {
    anunciarFin(*std::exchange(finPendiente_, std::nullopt));
    return;
  }
  publicar();
}

void ClienteRTMP::terminarYAvisar(EstadoClienteRTMP estado) {
  soltarAbandonada();
  fase_ = Fase::inactiva;
  finalizando_ = false;
  activo_ = false;
  vaciarCola();
  temporizador_.cancelar();
  // The end is told with the final counts: once every ended connection has said what arrived.
  if (liquidacionesPendientes_ > 0) {
    finPendiente_ = std::move(estado);
    return;
  }
  anunciarFin(std::move(estado));
}

void ClienteRTMP::anunciarFin(EstadoClienteRTMP estado) {
  modificar([&](EstadisticasClienteRTMP& e) {
    e.kbps = 0;
    e.bytesEnCola = 0;
    e.segundosEnCola = 0;
    e.estado = std::move(estado);
    e.motivoReconexion = nullptr;
  });
  publicar();
  if (auto cb = std::exchange(alTerminarCallback_, nullptr)) ColaPrincipal::async(std::move(cb));
  // Every entry point into the client holds it while it runs, so this never frees it under our feet.
  mantenerVivo_.reset();
}

// ---- wire ----

void ClienteRTMP::mandarCrudo(Bytes bytes) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (!conexion_) return;
  const auto tamano = static_cast<std::int64_t>(bytes.size());
  bytesDados_ += bytes.size();
  conexion_->enviar(std::move(bytes), [debil = weak_from_this(), gen = generacion_, tamano](const std::optional<ErrorRed>&) {
    auto yo = debil.lock();
    if (!yo || yo->generacion_ != gen) return;
    yo->bytesSegundo_ += tamano;
    yo->modificar([&](EstadisticasClienteRTMP& e) { e.bytesEnviados += tamano; });
  });
}

void ClienteRTMP::mandar(const MensajeRTMP& m, std::uint8_t canal) {
  if (!conexion_) return;
  mandarCrudo(troceador_.trocear(m, canal));
}

void ClienteRTMP::mandarComando(const std::vector<ValorAMF0>& valores, std::uint8_t canal, std::uint32_t flujo) {
  mandar(MensajeRTMP{MensajeRTMP::tipoComandoAMF0, flujo, 0, CodificadorAMF0::codificar(valores)}, canal);
}

void ClienteRTMP::recibirSiguiente() {
  if (!conexion_) return;
  conexion_->recibir(65536, [debil = weak_from_this(), gen = generacion_](
                                Bytes datos, bool completo, const std::optional<ErrorRed>& error) {
    if (auto yo = debil.lock()) yo->alRecibir(gen, std::move(datos), completo, error);
  });
}

void ClienteRTMP::alRecibir(std::uint64_t gen, Bytes datos, bool completo, const std::optional<ErrorRed>& error) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (gen != generacion_) return;
  if (!datos.empty()) {
    bytesRecibidos_ += datos.size();
    if (fase_ == Fase::handshakeS0S1 || fase_ == Fase::handshakeS2) {
      procesarHandshake(datos);
    } else if (fase_ != Fase::inactiva) {
      procesarChunks(datos);
    }
    if (gen != generacion_) return;
  }
  if (error) {
    if (fase_ != Fase::cerrando) falla(mensajeError(*error));
    return;
  }
  if (completo) {
    switch (fase_) {
      case Fase::publicando:
        falla([] { return T("El servidor rechazó la transmisión: revisa la clave de transmisión"); });
        break;
      case Fase::cerrando:
        break;
      default:
        if (publishEnviado_ && !yaTransmitio_) {
          falla([] { return T("El servidor rechazó la transmisión: revisa la clave de transmisión"); });
        } else if (fase_ == Fase::transmitiendo) {
          falla([] { return T("El servidor cerró la conexión"); });
        } else {
          falla([] { return T("El servidor cerró la conexión antes de transmitir"); });
        }
        break;
    }
    return;
  }
  recibirSiguiente();
}

void ClienteRTMP::procesarHandshake(const Bytes& datos) {
  bufHandshake_.insert(bufHandshake_.end(), datos.begin(), datos.end());
  if (fase_ == Fase::handshakeS0S1) {
    if (bufHandshake_.size() < 1537) return;
    if (bufHandshake_[0] != 3) {
      falla([] { return T("El servidor no respondió como un servidor RTMP"); });
      return;
    }
    mandarCrudo(Bytes(bufHandshake_.begin() + 1, bufHandshake_.begin() + 1537));
    bufHandshake_.erase(bufHandshake_.begin(), bufHandshake_.begin() + 1537);
    fase_ = Fase::handshakeS2;
  }
  if (fase_ == Fase::handshakeS2 && bufHandshake_.size() >= 1536) {
    Bytes sobrante(bufHandshake_.begin() + 1536, bufHandshake_.end());
    bufHandshake_.clear();
    mandar(MensajeRTMP{MensajeRTMP::tipoTamanoChunk, 0, 0, cuerpoBE32(4096)}, kCanalControl);
    troceador_.tamanoChunk = 4096;
    transaccionConnect_ = ++transaccion_;
    mandarComando({ValorAMF0::deCadena("connect"), ValorAMF0::deNumero(transaccionConnect_),
                   ValorAMF0::deObjeto({{"app", ValorAMF0::deCadena(direccion_->app)},
                                        {"type", ValorAMF0::deCadena("nonprivate")},
                                        {"flashVer", ValorAMF0::deCadena("FMLE/3.0 (compatible; FMSc/1.0)")},
                                        {"swfUrl", ValorAMF0::deCadena(direccion_->tcUrl)},
                                        {"tcUrl", ValorAMF0::deCadena(direccion_->tcUrl)}})},
                  kCanalComandos, 0);
    fase_ = Fase::conectandoApp;
    if (!sobrante.empty()) procesarChunks(sobrante);
  }
}

void ClienteRTMP::procesarChunks(std::span<const std::uint8_t> datos) {
  const auto gen = generacion_;
  auto mensajes = lector_.agregar(datos);
  if (!mensajes) {
    // A server whose chunk stream breaks the rules or our memory bounds is not one we can talk to.
    falla([] { return T("El servidor no respondió como un servidor RTMP"); });
    return;
  }
  for (const auto& m : *mensajes) {
    manejarMensaje(m);
    if (gen != generacion_) return;
  }
  if (bytesRecibidos_ - ultimoAcuse_ >= ventanaAcuse_ / 2) {
    ultimoAcuse_ = bytesRecibidos_;
    mandar(MensajeRTMP{MensajeRTMP::tipoAcuse, 0, 0, cuerpoBE32(static_cast<std::uint32_t>(bytesRecibidos_))},
           kCanalControl);
  }
}

void ClienteRTMP::manejarMensaje(const MensajeRTMP& m) {
  switch (m.tipo) {
    case MensajeRTMP::tipoControlUsuario:
      if (m.datos.size() >= 6 && m.datos[0] == 0 && m.datos[1] == 6) {
        Bytes pong = {0x00, 0x07};
        pong.insert(pong.end(), m.datos.begin() + 2, m.datos.begin() + 6);
        mandar(MensajeRTMP{MensajeRTMP::tipoControlUsuario, 0, 0, std::move(pong)}, kCanalControl);
      }
      break;
    case MensajeRTMP::tipoVentanaAcuse:
      ventanaAcuse_ = std::max<std::uint64_t>(be32(m.datos), 4096);
      break;
    case MensajeRTMP::tipoAnchoBandaPar: {
      const std::uint32_t v = be32(m.datos);
      if (v != ventanaEnviada_) {
        ventanaEnviada_ = v;
        mandar(MensajeRTMP{MensajeRTMP::tipoVentanaAcuse, 0, 0, cuerpoBE32(v)}, kCanalControl);
      }
      break;
    }
    default:
      if (auto valores = ComandosServidorRTMP::valores(m)) procesarComando(*valores);
      break;
  }
}

std::string ClienteRTMP::sinSecretos(std::string texto) const {
  if (!direccion_) return texto;
  // The key may also hide in the address (its path or query), so those go too.
  std::vector<std::string> secretos = {direccion_->clave, direccion_->tcUrl};
  if (direccion_->app.find_first_of("/?") != std::string::npos) secretos.push_back(direccion_->app);
  std::sort(secretos.begin(), secretos.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& s : secretos) {
    if (s.empty()) continue;
    for (auto pos = texto.find(s); pos != std::string::npos; pos = texto.find(s, pos + 3)) texto.replace(pos, s.size(), "***");
  }
  return texto;
}

void ClienteRTMP::procesarComando(const std::vector<ValorAMF0>& valores) {
  using ComandosServidorRTMP::Etapa;
  using Tipo = ComandosServidorRTMP::Respuesta::Tipo;
  const Etapa etapa = fase_ == Fase::conectandoApp  ? Etapa::conectandoApp
                      : fase_ == Fase::creandoFlujo ? Etapa::creandoFlujo
                      : fase_ == Fase::publicando   ? Etapa::publicando
                      : fase_ == Fase::cerrando     ? Etapa::cerrando
                                                    : Etapa::otra;
  const auto r = ComandosServidorRTMP::interpretar(valores, etapa, transaccionConnect_, transaccionCreate_);
  const std::string texto = sinSecretos(r.detalle);
  const std::string sufijo = texto.empty() ? std::string{} : " (" + texto + ")";
  switch (r.tipo) {
    case Tipo::ninguna: break;
    case Tipo::conectado: {
      if (!direccion_) break;
      const auto& k = direccion_->clave;
      mandarComando({ValorAMF0::deCadena("releaseStream"), ValorAMF0::deNumero(++transaccion_), ValorAMF0::nulo(),
                     ValorAMF0::deCadena(k)},
                    kCanalComandos, 0);
      mandarComando({ValorAMF0::deCadena("FCPublish"), ValorAMF0::deNumero(++transaccion_), ValorAMF0::nulo(),
                     ValorAMF0::deCadena(k)},
                    kCanalComandos, 0);
      transaccionCreate_ = ++transaccion_;
      mandarComando({ValorAMF0::deCadena("createStream"), ValorAMF0::deNumero(transaccionCreate_), ValorAMF0::nulo()},
                    kCanalComandos, 0);
      fase_ = Fase::creandoFlujo;
      break;
    }
    case Tipo::flujoCreado:
      if (!direccion_) break;
      if (r.idFlujo) idFlujo_ = *r.idFlujo;
      mandarComando({ValorAMF0::deCadena("publish"), ValorAMF0::deNumero(++transaccion_), ValorAMF0::nulo(),
                     ValorAMF0::deCadena(direccion_->clave), ValorAMF0::deCadena("live")},
                    kCanalAudio, idFlujo_);
      publishEnviado_ = true;
      fase_ = Fase::publicando;
      break;
    case Tipo::publicacionIniciada: publicacionIniciada(); break;
    case Tipo::claveEnUso: falla([] { return T("Clave de transmisión incorrecta o ya está en uso"); }); break;
    case Tipo::claveIncorrecta: falla([] { return T("Clave de transmisión incorrecta"); }); break;
    case Tipo::conexionRechazada: {
      const std::string bajo = minusculas(texto);
      if (bajo.find("auth") != std::string::npos || bajo.find("key") != std::string::npos ||
          bajo.find("denied") != std::string::npos) {
        falla([] { return T("Clave de transmisión incorrecta"); });
      } else {
        falla([sufijo] { return T("El servidor rechazó la conexión") + sufijo; });
      }
      break;
    }
    case Tipo::flujoRechazado:
      falla([sufijo] { return T("El servidor no permitió crear el flujo de transmisión") + sufijo; });
      break;
    case Tipo::errorReportado: falla([texto] { return T("El servidor reportó un error: {0}", texto); }); break;
    case Tipo::cerrada: falla([] { return T("El servidor cerró la conexión"); }); break;
  }
}

void ClienteRTMP::publicacionIniciada() {
  fase_ = Fase::transmitiendo;
  yaTransmitio_ = true;
  const bool reconectada = intentosReconexion_ >= 1;
  intentosReconexion_ = 0;
  inicioPublicacion_ = segundosMonotonicos();
  if (!inicioTransmision_) inicioTransmision_ = inicioPublicacion_;

  const ConfigVideoCodificada v = video_.value_or(ConfigVideoCodificada{});
  const ConfigAudioCodificada a = audio_.value_or(ConfigAudioCodificada{});
  auto num = [](double x) { return ValorAMF0::deNumero(x); };
  const std::vector<ValorAMF0> metadatos = {
      ValorAMF0::deCadena("@setDataFrame"), ValorAMF0::deCadena("onMetaData"),
      ValorAMF0::deArregloECMA({{"duration", num(0)},
                                {"width", num(v.ancho)},
                                {"height", num(v.alto)},
                                {"videodatarate", num(v.bitrateKbps)},
                                {"framerate", num(v.fps)},
                                {"videocodecid", num(7)},
                                {"audiodatarate", num(a.bitrateKbps)},
                                {"audiosamplerate", num(a.frecuencia)},
                                {"audiosamplesize", num(16)},
                                {"stereo", ValorAMF0::deBooleano(a.canales == 2)},
                                {"audiocodecid", num(10)},
                                {"encoder", ValorAMF0::deCadena("Quelmara Travia")},
                                {"filesize", num(0)}})};
  mandar(MensajeRTMP{MensajeRTMP::tipoDatosAMF0, idFlujo_, 0, CodificadorAMF0::codificar(metadatos)}, kCanalDatos);
  mandar(MensajeRTMP{MensajeRTMP::tipoVideo, idFlujo_, 0, EtiquetasFLVRTMP::video(true, 0, 0, v.avcC)}, kCanalVideo);
  mandar(MensajeRTMP{MensajeRTMP::tipoAudio, idFlujo_, 0, EtiquetasFLVRTMP::audio(0, a.asc, a.canales == 2)},
         kCanalAudio);
  // The key frame that opened the encode, or the last one before an outage, went by before the server would
  // take it: one is asked for now, so the wait is for the frames the encoder has in hand, not the rest of its
  // interval. The inter frames until it comes are missing from a stream that is on air, the first time as
  // after a reconnection.
  colaEnvio_.esperarClave(true);
  if (pedirClave_) pedirClave_();
  modificar([](EstadisticasClienteRTMP& e) { e.esperandoClave = true; });
  fijarEstado(EstadoClienteRTMP::transmitiendo());
  // Counted once the state says so: whoever sees the count sees the connection it counts on air.
  if (reconectada) modificar([](EstadisticasClienteRTMP& e) { ++e.reconexiones; });
  publicar();
}

// ---- send queue ----

void ClienteRTMP::vaciarCola() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  // Once on air, what a failure or the drain limit throws away is missing from the stream.
  const int perdidos = colaEnvio_.vaciar();
  modificar([&](EstadisticasClienteRTMP& e) {
    if (yaTransmitio_) e.fotogramasPerdidos += perdidos;
    e.esperandoClave = false;  // off the air nothing waits; the next publication waits anew
  });
}

void ClienteRTMP::enviarEnCola(Paquete p) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (!activo_ || finalizando_ || fase_ != Fase::transmitiendo) {
    // Frames of a stream that was on air and is reconnecting are missing from it.
    if (activo_ && !finalizando_ && yaTransmitio_ && p.tipo == Paquete::Tipo::video) {
      modificar([](EstadisticasClienteRTMP& e) { ++e.fotogramasPerdidos; });
    }
    return;
  }
  const bool deLaPublicacion = colaEnvio_.esperandoClaveDePublicacion();
  const bool esperaba = colaEnvio_.esperandoClave();
  if (const int perdidos = colaEnvio_.agregar(p, !audio_ || audio_->canales == 2); perdidos > 0) {
    modificar([&](EstadisticasClienteRTMP& e) {
      e.fotogramasPerdidos += perdidos;
      if (deLaPublicacion) e.perdidosEsperandoClave += perdidos;
    });
  }
  if (colaEnvio_.esperandoClave() != esperaba) {
    // Told at once: the end of a wait is the end of the frames lost to it.
    modificar([&](EstadisticasClienteRTMP& e) { e.esperandoClave = colaEnvio_.esperandoClave(); });
    publicar();
  }
  bombear();
}

void ClienteRTMP::bombear() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (fase_ != Fase::transmitiendo || !conexion_) return;
  const auto gen = generacion_;
  const std::int64_t presupuesto =
      ColaEnvioRTMP::presupuesto(video_ ? video_->bitrateKbps : 6000, audio_ ? audio_->bitrateKbps : 160);
  while (colaEnvio_.puedeSacar(presupuesto)) {
    // Waiting for acknowledgement starts with the first batch out of an idle queue.
    if (colaEnvio_.bytesEnVuelo() == 0) {
      ultimoAvance_ = segundosMonotonicos();
      modificar([](EstadisticasClienteRTMP& e) { e.perdidosAntesDelSilencio = e.fotogramasPerdidos; });
    }
    auto lote = colaEnvio_.sacar(troceador_, idFlujo_, kCanalVideo, kCanalAudio, kTamanoLote, bytesDados_);
    const auto tamano = static_cast<std::int64_t>(lote.bytes.size());
    bytesDados_ += lote.bytes.size();
    conexion_->enviar(std::move(lote.bytes),
                      [debil = weak_from_this(), gen, tamano](const std::optional<ErrorRed>& error) {
                        if (auto yo = debil.lock()) yo->alCompletarLote(gen, tamano, !error);
                      });
  }
  colaEnvio_.compactar();
  if (finalizando_ && colaEnvio_.vacia()) {
    finalizando_ = false;
    cerrarDelTodo();
  }
}

void ClienteRTMP::alCompletarLote(std::uint64_t gen, std::int64_t tamano, bool ok) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (gen != generacion_) return;
  // The system has taken the batch, which is not the server having it: its frames count as sent once the
  // server's system acknowledges them, and a failed send leaves them to the connection's end.
  colaEnvio_.loteEnviado(tamano);
  if (ok) {
    bytesSegundo_ += tamano;
    ultimoAvance_ = segundosMonotonicos();
    modificar([&](EstadisticasClienteRTMP& e) {
      e.bytesEnviados += tamano;
      e.perdidosAntesDelSilencio = e.fotogramasPerdidos;
    });
    pedirConfirmados();
  }
  bombear();
}

void ClienteRTMP::pedirConfirmados() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (!conexion_) return;
  conexion_->confirmados([debil = weak_from_this(), gen = generacion_](std::uint64_t confirmados) {
    if (auto yo = debil.lock()) yo->contarConfirmados(gen, confirmados);
  });
}

void ClienteRTMP::contarConfirmados(std::uint64_t gen, std::uint64_t confirmados) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  if (gen != generacion_) return;
  if (const int videos = colaEnvio_.confirmar(confirmados); videos > 0) {
    modificar([&](EstadisticasClienteRTMP& e) { e.fotogramasEnviados += videos; });
  }
}

// ---- statistics ----

void ClienteRTMP::iniciarTemporizador() {
  ultimoTic_ = segundosMonotonicos();
  bytesSegundo_ = 0;
  temporizador_ = cola_.repetirCada(
      1.0,
      [debil = weak_from_this()] {
        if (auto yo = debil.lock()) yo->tic();
      },
      1.0);
}

void ClienteRTMP::tic() {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaCola_);
  const double ahora = segundosMonotonicos();
  const double transcurrido = std::max(0.001, ahora - ultimoTic_);
  ultimoTic_ = ahora;
  const std::int64_t bytes = std::exchange(bytesSegundo_, 0);
  // Acknowledgements come while nothing is sent too (the last batches of a stall that ended).
  if (fase_ == Fase::transmitiendo || fase_ == Fase::cerrando) pedirConfirmados();
  const double sinAcuse =
      fase_ == Fase::transmitiendo && !colaEnvio_.vacia() ? std::max(0.0, ahora - ultimoAvance_) : 0;
  modificar([&](EstadisticasClienteRTMP& e) {
    e.kbps = static_cast<double>(bytes) * 8.0 / 1000.0 / transcurrido;
    e.bytesEnCola = colaEnvio_.bytesEnCola();
    e.segundosEnCola = colaEnvio_.segundosEnCola();
    e.segundosSinAcuse = sinAcuse;
    if (inicioTransmision_) e.segundosTransmitiendo = ahora - *inicioTransmision_;
  });
  // A closing client has its own drain limit, and its end is not a loss to redial.
  if (!finalizando_ && sinAcuse >= opciones.segundosSinAcuseMaximos) {
    // Not closed: a plain close would leave the system retrying on its backed-off timer, and the server
    // holding our session, and with it the stream key, until one of those retries got through. It is reset
    // once a new connection shows the server can be reached again, so the server hears of it at once.
    soltarAbandonada();
    abandonada_ = std::exchange(conexion_, nullptr);
    // Its frames in flight are settled as it is let go: what gets through before then arrived.
    finesAbandonada_ = colaEnvio_.soltarPorConfirmar();
    falla([] { return T("El servidor dejó de responder"); }, true);
    return;
  }
  publicar();
}

}  // namespace travia
