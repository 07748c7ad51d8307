#include "engine/audio/CanalesMotor.h"

#include <algorithm>
#include <cmath>

#include "audio/MezcladorAudio.h"
#include "engine/documents/DocumentosMotor.h"
#include "platform/unicode/Unicode.h"

namespace travia {
namespace {

// A channel at silence holds minus infinity; -100 gives silence back when it
// is set again, and a document can store it.
double volumenGuardable(float db) { return std::isfinite(db) ? static_cast<double>(db) : -100.0; }

std::int64_t numeroMonitoreo(ModoMonitoreoAudio modo) {
  switch (modo) {
    case ModoMonitoreoAudio::apagado: return 0;
    case ModoMonitoreoAudio::soloMonitor: return 1;
    case ModoMonitoreoAudio::monitorYSalida: return 2;
  }
  return 0;
}

}  // namespace

CanalesMotor::CanalesMotor(DocumentosMotor& documentos, MezcladorAudio& mezclador)
    : documentos_(documentos), mezclador_(mezclador) {}

std::vector<std::shared_ptr<CanalAudioMezcla>> CanalesMotor::canalesVisibles() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  struct Fila {
    std::shared_ptr<CanalAudioMezcla> canal;
    std::string clave;
  };
  std::vector<Fila> filas;
  for (auto& canal : mezclador_.canales()) {
    if (!canal->global() && !canal->activo()) continue;
    auto clave = plataforma::formaNFC(canal->nombre());
    filas.push_back({std::move(canal), std::move(clave)});
  }
  std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
    if (a.canal->global() != b.canal->global()) return a.canal->global();
    return a.clave < b.clave;
  });
  std::vector<std::shared_ptr<CanalAudioMezcla>> salida;
  salida.reserve(filas.size());
  for (auto& f : filas) salida.push_back(std::move(f.canal));
  return salida;
}

std::optional<DefinicionFuente> CanalesMotor::definicionDeCanal(const CanalAudioMezcla& canal) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = Uuid::desdeTexto(canal.id());
  if (!id) return std::nullopt;
  return documentos_.coleccion().fuente(*id);
}

// Every value is read from the channel before anything is written: a write
// reconciles, and reconciliation sets the channel from the document, so a
// value read after an earlier write would already be the stored one again.
void CanalesMotor::guardarCanal(const CanalAudioMezcla& canal) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const double volumen = volumenGuardable(canal.volumenDB());
  const bool silenciado = canal.silenciado();
  if (canal.id() == "global-escritorio" || canal.id() == "global-microfono") {
    const bool escritorio = canal.id() == "global-escritorio";
    documentos_.modificarPerfil([&](Perfil& p) {
      (escritorio ? p.audio.volumenEscritorioDB : p.audio.volumenMicrofonoDB) = volumen;
      (escritorio ? p.audio.escritorioSilenciado : p.audio.microfonoSilenciado) = silenciado;
    });
    return;
  }
  const auto id = Uuid::desdeTexto(canal.id());
  if (!id) return;
  const double balance = static_cast<double>(canal.balance()) * 2.0 - 1.0;
  const double desfase = canal.desfaseSincronizacionMs();
  const std::int64_t monitoreo = numeroMonitoreo(canal.monitoreo());
  documentos_.modificarColeccion([&](Coleccion& c) {
    auto it = std::find_if(c.fuentes.begin(), c.fuentes.end(), [&](const auto& d) { return d.id == *id; });
    if (it == c.fuentes.end()) return;
    it->volumenDB = volumen;
    it->silenciado = silenciado;
    it->balance = balance;
    it->desfaseMs = desfase;
    it->monitoreo = monitoreo;
  });
}

}  // namespace travia
