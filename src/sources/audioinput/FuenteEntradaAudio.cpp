/*
 * Captures one sound input and turns its samples into blocks for the mixer. A start takes a new
 * generation number and queues the opening of the stream; the stream then calls recibir, which
 * checks that number, converts under a lock and emits. A stop moves the number on before closing,
 * so an opening still queued or under way finds itself outdated and gives up. The block at the end
 * registers the source and its microphone list.
 */
#include "sources/audioinput/FuenteEntradaAudio.h"

#include <fmt/format.h>

#include <bit>

#include "audio/capture/ModoCanalesCaptura.h"
#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "platform/sound/FlujoCapturaSonido.h"
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"
#include "sources/audioinput/ListaMicrofonos.h"
#include "sources/PermisosCaptura.h"

namespace travia {

FuenteEntradaAudio::FuenteEntradaAudio(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {}

FuenteEntradaAudio::~FuenteEntradaAudio() {
  generacion_.fetch_add(1);
  // The stream goes on its own queue and before the other members, because its callback holds a
  // bare this.
  colaSesion_.sync([this] { flujo_.reset(); });
  colaSesion_.detener();
}

void FuenteEntradaAudio::iniciar() {
  FuenteCapturaBase::iniciar();
  arrancar();
}

void FuenteEntradaAudio::detener() {
  FuenteCapturaBase::detener();
  cerrarSesion();
  std::lock_guard guardia(cerrojoConvertidor_);
  // Reset only after the session is closed; any earlier, samples still arriving would put old
  // sound back into the converter.
  convertidor_.reiniciar();
}

// Waits for the queue, so on return the old stream is gone and any build queued before it has
// already run.
void FuenteEntradaAudio::cerrarSesion() {
  generacion_.fetch_add(1);
  colaSesion_.sync([this] {
    sesion_.store(0, std::memory_order_release);
    flujo_.reset();
  });
}

void FuenteEntradaAudio::arrancar() {
  const auto ajustesActuales = ajustes();
  {
    std::lock_guard guardia(cerrojoConvertidor_);
    convertidor_.modo = ModoCanalesCaptura::desdeAjustes(ajustesActuales);
  }
  if (PermisosCaptura::estado(PermisoCaptura::microfono) != EstadoPermisoCaptura::concedido) {
    establecerAviso([] { return PermisosCaptura::aviso(PermisoCaptura::microfono); });
    return;
  }
  // fetch_add returns the old value, so adding 1 gives this start's own number. From 0 the first
  // start gets 1; a change of device then closes with 2 and opens with 3.
  const auto generacion = generacion_.fetch_add(1) + 1;
  // The weak reference keeps a queued build from prolonging the source's life; if the source has
  // gone, nothing opens.
  colaSesion_.async([debil = std::weak_ptr<FuenteCapturaBase>(shared_from_this()),
                     dispositivo = textoCaptura(ajustesActuales, "dispositivo"), generacion] {
    auto yo = std::static_pointer_cast<FuenteEntradaAudio>(debil.lock());
    if (yo) yo->construirSesion(dispositivo, generacion);
  });
}

void FuenteEntradaAudio::construirSesion(const std::string& dispositivo, std::uint64_t generacion) {
  if (!activa() || generacion_.load() != generacion) return;
  // A stream replaced while it runs would go on feeding the channel: stop it first.
  sesion_.store(0, std::memory_order_release);
  flujo_.reset();
  plataforma::FlujoCapturaSonido::Opciones opciones;
  opciones.etiqueta = "quelmara.captura.mic.audio";
  if (!dispositivo.empty()) opciones.dispositivo = dispositivo;
  // Samples may arrive before this function ends; recibir drops them until sesion_ takes the same
  // number below.
  auto flujo = plataforma::FlujoCapturaSonido::abrir(opciones, [this, generacion](const plataforma::LecturaSonido& l) {
    recibir(l.datos, l.bytes, l.marcos, l.canales, l.frecuencia, l.hostNs, generacion);
  });
  // On failure flujo_ stays empty and sesion_ stays 0, so the source is silent and only the notice
  // tells why.
  if (!flujo) {
    switch (flujo.error()) {
      case plataforma::ErrorCapturaSonido::sinDispositivo:
        establecerAviso(
            [] { return T("No se encontró el dispositivo de audio. Conéctalo o elige otro en Propiedades."); });
        break;
      case plataforma::ErrorCapturaSonido::sinServidor:
        establecerAviso([] { return PermisosCaptura::aviso(PermisoCaptura::microfono); });
        break;
      case plataforma::ErrorCapturaSonido::fallo:
        establecerAviso([] { return T("El dispositivo de audio no arrancó."); });
        break;
    }
    return;
  }
  {
    std::lock_guard guardia(cerrojoFormato_);
    formatoDispositivo_ = fmt::format("{}: {} canal(es) {} Hz", (*flujo)->descripcionDispositivo(), (*flujo)->canales(),
                                      (*flujo)->frecuencia());
  }
  flujo_ = std::move(*flujo);
  // A stop that came while the stream was opening wins.
  if (!activa() || generacion_.load() != generacion) {
    flujo_.reset();
    return;
  }
  sesion_.store(generacion, std::memory_order_release);
  establecerAviso(std::nullopt);
}

void FuenteEntradaAudio::recibir(const void* datos, std::size_t bytes, std::int64_t marcos, int canales,
                                 std::uint32_t frecuencia, std::uint64_t hostNs, std::uint64_t generacion) {
  // Both checks are needed: sesion_ rejects a stream not yet accepted, and generacion_ rejects one
  // as soon as a stop begins, before the queue has cleared sesion_.
  if (sesion_.load(std::memory_order_acquire) != generacion || generacion_.load(std::memory_order_acquire) != generacion)
    return;
  auto formato = FormatoPCM::desdeNombre(std::endian::native == std::endian::little ? "float32le" : "float32be",
                                         frecuencia, canales);
  if (!formato) return;
  const BufferPCM buffer{datos, bytes, canales};
  std::optional<BloqueAudio> bloque;
  {
    std::lock_guard guardia(cerrojoConvertidor_);
    bloque = convertidor_.procesar({&buffer, 1}, *formato, marcos, Reloj::desdeHost(hostNs));
  }
  // Emitted outside the lock, so a slow listener does not hold up a change of mode.
  if (bloque) emitirAudio(*bloque);
}

void FuenteEntradaAudio::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto actuales = ajustes();
  {
    std::lock_guard guardia(cerrojoConvertidor_);
    convertidor_.modo = ModoCanalesCaptura::desdeAjustes(actuales);
  }
  // A missing key becomes nullopt, which counts as different from an empty text.
  const auto entrada = [](const DiccionarioAjustes& a) -> std::optional<ValorAjuste> {
    const auto it = a.find("dispositivo");
    if (it == a.end()) return std::nullopt;
    return it->second;
  };
  if (entrada(actuales) == entrada(anteriores)) return;
  if (!activa()) return;
  cerrarSesion();
  arrancar();
}

std::string FuenteEntradaAudio::formatoDispositivo() const {
  std::lock_guard guardia(cerrojoFormato_);
  return formatoDispositivo_;
}

}  // namespace travia

TRAVIA_REGISTRAR_FUENTES(entrada_audio) {
  travia::CatalogoFuentes::registrarConstructor(
      travia::CatalogoFuentes::entradaAudio,
      [](const std::string& tipo, const travia::DiccionarioAjustes& ajustes) -> std::shared_ptr<travia::FuenteMedios> {
        return std::make_shared<travia::FuenteEntradaAudio>(tipo, ajustes);
      });
  // The query is ignored; each request reads the microphones afresh.
  travia::ListasCaptura::registrarProductor(travia::OrigenOpcionesCaptura::microfonos,
                                            [](const travia::ConsultaListaCaptura&) {
                                              return travia::ResultadoOpcionesCaptura{
                                                  .opciones = travia::opcionesMicrofonos()};
                                            });
}
