#pragma once

#include <string>

#include "platform/player/OrigenMedios.h"

namespace travia {

// Why a media input failed, in the operator's words (through T): the "{1}"
// of "No se pudo abrir «{0}»: {1}" and the "{0}" of the playback failures.
// Thread: any thread.
std::string describirErrorMedios(const plataforma::ErrorMedios& error);

}  // namespace travia
