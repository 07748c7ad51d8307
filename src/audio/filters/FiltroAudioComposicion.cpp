/*
 * Keeps a filter's name and settings and reads single settings with the type's defaults as a
 * fallback. The settings sit in an immutable dictionary behind a shared pointer: a writer builds a
 * new one and swaps it in under cerrojo_, a reader copies the pointer under the lock and reads
 * without it. Changes to one key and the overlay on the defaults both end in establecerAjustes,
 * which then calls actualizar.
 */
#include "audio/filters/FiltroAudioComposicion.h"

#include <mutex>

#include "foundation/Uuid.h"

namespace travia {

// The type arrives as a parameter because the derived class's tipo() cannot be reached while the
// base is being built.
FiltroAudioComposicion::FiltroAudioComposicion(const Tipo& tipo)
    : id_(nuevoUuidTexto()),
      nombre_(tipo.nombreTipo),
      ajustes_(std::make_shared<const DiccionarioAjustes>(tipo.ajustesPorDefecto())) {}

FiltroAudioComposicion::~FiltroAudioComposicion() = default;

void FiltroAudioComposicion::procesar(float*, float*, int, ContextoFiltroAudio&) {}

void FiltroAudioComposicion::procesarCuanto(float* l, float* r, int n, ContextoFiltroAudio& contexto) {
  TRAVIA_COMPROBAR_SECUENCIA(secuenciaAudio_);
  procesar(l, r, n, contexto);
}

std::string FiltroAudioComposicion::nombre() const {
  std::lock_guard guardia(cerrojo_);
  return nombre_;
}

void FiltroAudioComposicion::establecerNombre(std::string nombre) {
  std::lock_guard guardia(cerrojo_);
  // The old text moves into the parameter and is freed after the guard has let go.
  nombre_.swap(nombre);
}

std::shared_ptr<const DiccionarioAjustes> FiltroAudioComposicion::instantanea() const {
  std::lock_guard guardia(cerrojo_);
  return ajustes_;
}

DiccionarioAjustes FiltroAudioComposicion::ajustes() const { return *instantanea(); }

void FiltroAudioComposicion::establecerAjustes(DiccionarioAjustes ajustes) {
  auto nuevos = std::make_shared<const DiccionarioAjustes>(std::move(ajustes));
  {
    std::lock_guard guardia(cerrojo_);
    // `nuevos` now holds the old dictionary and may free it after this block, so the lock covers
    // only a pointer exchange.
    ajustes_.swap(nuevos);
  }
  // Runs with the lock released, because an override that reads settings through num takes
  // cerrojo_ itself.
  actualizar();
}

void FiltroAudioComposicion::establecerAjuste(const std::string& clave, ValorAjuste valor) {
  DiccionarioAjustes copia = ajustes();
  copia[clave] = std::move(valor);
  establecerAjustes(std::move(copia));
}

void FiltroAudioComposicion::superponer(const DiccionarioAjustes& ajustes) {
  DiccionarioAjustes combinados = tipo().ajustesPorDefecto();
  for (const auto& [clave, valor] : ajustes) combinados[clave] = valor;
  establecerAjustes(std::move(combinados));
}

template <typename T, typename Leer>
T FiltroAudioComposicion::leer(std::string_view clave, T porDefecto, Leer leerCaso) const {
  // This pointer keeps the dictionary, and the iterator into it, valid even if another thread
  // swaps in a new one meanwhile.
  const auto ajustes = instantanea();
  // A key holding another kind of value falls through as if absent: num on a stored text goes on
  // to the type's default.
  if (auto it = ajustes->find(std::string(clave)); it != ajustes->end())
    if (auto v = leerCaso(it->second)) return *v;
  const DiccionarioAjustes& defectos = tipo().ajustesPorDefecto();
  if (auto it = defectos.find(std::string(clave)); it != defectos.end())
    if (auto v = leerCaso(it->second)) return *v;
  return porDefecto;
}

double FiltroAudioComposicion::num(std::string_view clave) const {
  return leer(clave, 0.0, [](const ValorAjuste& v) { return v.numero(); });
}

bool FiltroAudioComposicion::booleano(std::string_view clave) const {
  return leer(clave, false, [](const ValorAjuste& v) { return v.booleano(); });
}

std::string FiltroAudioComposicion::texto(std::string_view clave) const {
  return leer(clave, std::string{}, [](const ValorAjuste& v) { return v.texto(); });
}

}  // namespace travia
