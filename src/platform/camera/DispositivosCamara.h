#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

// The four-character codes of the pixel formats a camera stream is taken in.
// YU12 is what the conversion library offers for a camera that only speaks a
// vendor format.
enum class CodigoCamara : std::uint32_t {
  nv12 = 0x3231564eu,   // 'NV12'
  yuyv = 0x56595559u,   // 'YUYV'
  mjpeg = 0x47504a4du,  // 'MJPG'
  yu12 = 0x32315559u,   // 'YU12'
};

// "NV12", "YUYV"… for any code, printable characters only.
std::string nombreCodigoCamara(std::uint32_t codigo);
bool codigoCamaraAdmitido(std::uint32_t codigo);

// A frame duration as the driver takes it: numerador / denominador seconds.
struct DuracionCuadro {
  std::uint32_t numerador = 1;
  std::uint32_t denominador = 30;

  double segundos() const { return denominador == 0 ? 0.0 : static_cast<double>(numerador) / denominador; }
  friend bool operator==(const DuracionCuadro&, const DuracionCuadro&) = default;
};

// A span of frame rates a format offers; a fixed rate has minimo == maximo.
// duracionMinima is the duration at the highest rate.
struct RangoFps {
  double minimo = 0;
  double maximo = 0;
  DuracionCuadro duracionMinima{};

  friend bool operator==(const RangoFps&, const RangoFps&) = default;
};

// One pixel format at one size, with the rates it offers there.
struct FormatoCamara {
  std::uint32_t codigo = 0;
  int ancho = 0;
  int alto = 0;
  std::vector<RangoFps> rangos;

  friend bool operator==(const FormatoCamara&, const FormatoCamara&) = default;
};

// A capture node: `id` is what settings store (stable across restarts while
// the device stays on the same port), `nodo` the path that opens it.
// `rutaBus` is the device's bus path as the sound server reports it for the
// device's own audio interface, without the interface number; `rutaSysfs`
// the USB (or PCI) device folder below /sys, without "/sys".
struct DispositivoCamara {
  std::string id;
  std::string nombre;
  std::string nodo;
  std::string rutaBus;
  std::string rutaSysfs;
  std::vector<FormatoCamara> formatos;

  friend bool operator==(const DispositivoCamara&, const DispositivoCamara&) = default;
};

// What a stream is opened with.
struct PeticionCamara {
  std::uint32_t codigo = 0;
  int ancho = 0;
  int alto = 0;
  DuracionCuadro duracion{};

  friend bool operator==(const PeticionCamara&, const PeticionCamara&) = default;
};

// One frame, NV12 (or BGRA), with the host time it was captured at
// (CLOCK_MONOTONIC nanoseconds).
struct CuadroCamara {
  std::shared_ptr<BufferPixeles> buffer;
  std::uint64_t hostNs = 0;
};

enum class ErrorCamara {
  noEncontrada,  // the node is gone
  enUso,         // another program holds it
  sinPermiso,    // the user may not open it
  desconectada,  // unplugged while streaming
  fallo,         // anything else; `detalle` says what
};

struct FalloCamara {
  ErrorCamara error = ErrorCamara::fallo;
  std::string detalle;  // the system's own words, for the operator's warning

  friend bool operator==(const FalloCamara&, const FalloCamara&) = default;
};

// Whether a sound server input with bus path or sysfs path `ruta` belongs to
// the same device as the camera: the camera's bus path equals `ruta` without
// its interface number, or the camera's sysfs folder contains `ruta`.
bool mismoAparato(const DispositivoCamara& camara, std::string_view ruta);

}  // namespace travia::plataforma
