#include "engine/documents/DocumentosMotor.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "engine/documents/NumerosFinitos.h"
#include "foundation/Idioma.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

constexpr double kEsperaGuardado = 0.8;

// An id as a warning can show it: a damaged file may hold megabytes there.
// The document was read as UTF-8, so the cut backs off to a character's start.
std::string resumenId(std::string_view id) {
  constexpr std::size_t kLargo = 40;
  if (id.size() <= kLargo) return std::string(id);
  std::size_t corte = kLargo;
  while (corte > 0 && (static_cast<unsigned char>(id[corte]) & 0xC0) == 0x80) --corte;
  return std::string(id.substr(0, corte)) + "…";
}

}  // namespace

DocumentosMotor::DocumentosMotor(Contexto contexto) : contexto_(std::move(contexto)) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The profile's language applies before the collection is read, so the
  // collection's own warnings come in it.
  Perfil perfil = Perfil::cargar();
  Idioma::compartido().aplicar(perfil.general.idioma);
  // An unknown default transition (a profile from a newer version) becomes
  // the fade in memory only: the file keeps its id, which a later version
  // still understands, and the operator hears of the stand-in now.
  const auto& tipos = CatalogoTransiciones::tipos();
  if (std::none_of(tipos.begin(), tipos.end(), [&](const auto& t) { return t.tipoID == perfil.general.transicion; })) {
    avisarSobreDocumento([id = resumenId(perfil.general.transicion)] {
      return T("«{0}» pide la transición «{1}», que no existe; se usa «{2}».", "perfil.json", id,
               T(TransicionDesvanecer::kNombreTipo));
    });
    transicionEnArchivo_ = std::exchange(perfil.general.transicion, std::string(TransicionDesvanecer::kTipoID));
  }
  perfil_ = std::move(perfil);
  coleccion_ = Coleccion::cargar();
}

const Perfil& DocumentosMotor::perfil() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return perfil_;
}

bool DocumentosMotor::modificarPerfil(const std::function<void(Perfil&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  Perfil nuevo = perfil_;
  cambio(nuevo);
  return establecerPerfil(std::move(nuevo));
}

bool DocumentosMotor::establecerPerfil(Perfil nuevo) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!documentoGuardable(nuevo)) return false;
  if (nuevo == perfil_) return true;
  Perfil anterior = std::exchange(perfil_, std::move(nuevo));
  guardarPerfil();
  if (contexto_.alCambiarPerfil) contexto_.alCambiarPerfil(anterior);
  return true;
}

const Coleccion& DocumentosMotor::coleccion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return coleccion_;
}

bool DocumentosMotor::modificarColeccion(const std::function<void(Coleccion&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  Coleccion nueva = coleccion_;
  cambio(nueva);
  return establecerColeccion(std::move(nueva));
}

bool DocumentosMotor::establecerColeccion(Coleccion nueva) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!documentoGuardable(nueva)) return false;
  if (nueva == coleccion_) return true;
  Coleccion anterior = std::exchange(coleccion_, std::move(nueva));
  guardarPronto();
  if (contexto_.alCambiarColeccion) contexto_.alCambiarColeccion(anterior);
  return true;
}

std::optional<DefinicionElemento> DocumentosMotor::elemento(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (const auto& s : coleccion_.escenas) {
    for (const auto& e : s.elementos) {
      if (e.id == id) return e;
    }
  }
  return std::nullopt;
}

// One save per burst: the first change schedules it, later ones ride along.
void DocumentosMotor::guardarPronto() {
  if (guardadoPendiente_) return;
  guardadoPendiente_ = true;
  plataforma::ColaPrincipal::despuesDe(kEsperaGuardado, [vida = contexto_.vida, this] {
    const auto viva = vida.lock();
    if (!viva) return;
    guardadoPendiente_ = false;
    guardarColeccion();
  });
}

void DocumentosMotor::guardarYa() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  guardarColeccion();
  guardarPerfil();
}

// A failed save keeps the change in memory and is told once until a save
// succeeds again, so lost work never goes unseen and a fader drag does not
// repeat the same warning.
void DocumentosMotor::guardarColeccion() {
  const bool guardada = coleccion_.guardar();
  if (!guardada && !falloGuardarColeccion_) {
    contexto_.avisar([archivo = Coleccion::archivo().string()] {
      return T("No se pudo guardar la colección de escenas en «{0}»; los cambios siguen en memoria.", archivo);
    });
  }
  falloGuardarColeccion_ = !guardada;
}

void DocumentosMotor::guardarPerfil() {
  // Once the operator picks another transition the stand-in is over, even if they come back to the fade.
  if (transicionEnArchivo_ && perfil_.general.transicion != TransicionDesvanecer::kTipoID) {
    transicionEnArchivo_.reset();
  }
  bool guardado = false;
  if (transicionEnArchivo_) {
    Perfil enArchivo = perfil_;
    enArchivo.general.transicion = *transicionEnArchivo_;
    guardado = enArchivo.guardar();
  } else {
    guardado = perfil_.guardar();
  }
  if (!guardado && !falloGuardarPerfil_) {
    contexto_.avisar([archivo = (Perfil::carpeta() / "perfil.json").string()] {
      return T("No se pudieron guardar los ajustes en «{0}»; los cambios siguen en memoria.", archivo);
    });
  }
  falloGuardarPerfil_ = !guardado;
}

}  // namespace travia
