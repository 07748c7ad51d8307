/*
 * Lists the filter types on offer and builds a filter from a type id. Both go through one list of
 * pointers to the descriptors the filter classes keep, so a type added there can be listed and
 * created without further changes here.
 */
#include "audio/filters/CatalogoFiltrosAudio.h"

#include <array>

#include "audio/filters/FiltroEcualizador3Bandas.h"
#include "audio/filters/FiltroSupresionRuido.h"
#include "audio/filters/FiltrosAudioSimples.h"
#include "audio/filters/FiltrosCompresionAudio.h"
#include "audio/filters/FiltrosPuertaAudio.h"

namespace travia {

std::span<const FiltroAudioComposicion::Tipo* const> CatalogoFiltrosAudio::tipos() {
  // Built once, on first use, which the language makes safe between threads; being static, it
  // outlives the spans handed out.
  static const std::array lista{
      &FiltroGananciaAudio::tipoDe(),
      &FiltroPuertaRuido::tipoDe(),
      &FiltroSupresionRuido::tipoDe(),
      &FiltroCompresorAudio::tipoDe(),
      &FiltroLimitadorAudio::tipoDe(),
      &FiltroExpansorAudio::tipoDe(),
      &FiltroEcualizador3Bandas::tipoDe(),
      &FiltroInvertirPolaridad::tipoDe(),
      &FiltroRetrasoAudio::tipoDe(),
      &FiltroMonoAudio::tipoDe(),
  };
  return lista;
}

std::shared_ptr<FiltroAudioComposicion> CatalogoFiltrosAudio::crear(std::string_view tipo) {
  for (const auto* t : tipos())
    if (t->tipoID == tipo) return t->crear();
  return nullptr;
}

}  // namespace travia
