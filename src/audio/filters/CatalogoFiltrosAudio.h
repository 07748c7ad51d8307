#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "audio/filters/FiltroAudioComposicion.h"

namespace travia {

// The audio filter types in the order the interface offers them.
// Thread: any thread.
struct CatalogoFiltrosAudio {
  CatalogoFiltrosAudio() = delete;

  static std::span<const FiltroAudioComposicion::Tipo* const> tipos();
  // A new filter with default settings for the exact, case-sensitive type id;
  // null for an id the catalogue does not list.
  static std::shared_ptr<FiltroAudioComposicion> crear(std::string_view tipo);
};

}  // namespace travia
