#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "platform/camera/DispositivosCamara.h"

namespace travia {

// The camera lists of the properties window and the device lookup of the
// camera source, asked afresh of the camera backend on every call.
// Thread: any thread; no state.
namespace ListasCamara {

// The capture nodes, in node order.
std::vector<plataforma::DispositivoCamara> dispositivosVideo();
// The device with that id; else the system default, which here is the first
// capture node; nothing when there is none.
std::optional<plataforma::DispositivoCamara> dispositivoVideo(std::string_view uid);

// Value the device id, label its name.
std::vector<OpcionAjusteCaptura> camaras();
// The preset rows the device honours, in table order; all nine without a device.
std::vector<OpcionAjusteCaptura> preajustesCamara(std::string_view uid);
// "WxH" once per size, largest first (the first seen first among equals).
std::vector<OpcionAjusteCaptura> resolucionesCamara(std::string_view uid);
// The usual rates inside the ranges of the formats of that resolution (all
// formats when it reads as no size), with each range's top, highest first.
std::vector<OpcionAjusteCaptura> fpsCamara(std::string_view uid, std::string_view resolucion);

// The same lists over a given device (tests, and callers that listed already).
std::vector<OpcionAjusteCaptura> preajustes(const std::optional<plataforma::DispositivoCamara>& dispositivo);
std::vector<OpcionAjusteCaptura> resoluciones(const std::optional<plataforma::DispositivoCamara>& dispositivo);
std::vector<OpcionAjusteCaptura> ritmos(const std::optional<plataforma::DispositivoCamara>& dispositivo,
                                        std::string_view resolucion);

}  // namespace ListasCamara

}  // namespace travia
