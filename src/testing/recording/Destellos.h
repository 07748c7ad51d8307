#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include <memory>

#include "foundation/BloqueAudio.h"
#include "platform/video/BufferPixeles.h"

namespace travia::pruebas {

// A picture that flips between black and white every second and a 50 ms
// 1 kHz burst at the same instants, for checking A/V sync end to end.

// NV12 frame `cuadro` at `fps`: black in even seconds, white in odd ones.
std::shared_ptr<plataforma::BufferPixeles> fotogramaDestello(int ancho, int alto, int cuadro, int fps);

// 1024 stereo samples from sample `primera` on (counted from time 0 of the
// pattern), stamped origen + primera / 48000.
BloqueAudio bloqueDestello(std::int64_t primera, double origen);

// Times where a burst starts in decoded mono audio (after 0.5 s of quiet).
std::vector<double> inicioDeTonos(const std::vector<float>& audio);

// Every picture flip of the file has a burst within `tolerancia`, and at
// least `esperados` flips and bursts are found. With `tonosPerdidos` (the
// mixer dropped sound that came too late, as it does live on a machine that
// falls behind), a flip with no burst at all within half a second is let
// pass; a burst off by more than the tolerance still fails.
void comprobarSincronia(const std::filesystem::path& archivo, double tolerancia, int esperados,
                        bool tonosPerdidos = false);

}  // namespace travia::pruebas
