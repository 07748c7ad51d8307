#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

#include "platform/codec/SesionCompresionH264.h"

namespace travia {

// The error raised when an encoder cannot be built.
// Thread: plain value, any thread.
struct ErrorCodificacion {
  // The H.264 encoder could not be created: which one ("VAAPI" or "x264"), why, and the library's status.
  struct SesionVideo {
    std::int32_t estado = 0;
    std::string codificador = "x264";
    plataforma::MotivoFalloCodec motivo = plataforma::MotivoFalloCodec::otro;
    bool operator==(const SesionVideo&) const = default;
  };
  // The encoder refused a property whose acceptance matters.
  struct Propiedad {
    std::string nombre;
    std::int32_t estado = 0;
    bool operator==(const Propiedad&) const = default;
  };
  // The AAC encoder or one of its formats could not be created; the message is
  // a Spanish text ("formato PCM", "formato AAC", "no se pudo crear el convertidor").
  struct Audio {
    std::string mensaje;
    bool operator==(const Audio&) const = default;
  };

  std::variant<SesionVideo, Propiedad, Audio> caso;

  static ErrorCodificacion sesionVideo(std::int32_t estado, std::string codificador = "x264") {
    return {SesionVideo{estado, std::move(codificador), plataforma::SesionCompresionH264::motivoFallo(estado)}};
  }
  static ErrorCodificacion propiedad(std::string nombre, std::int32_t estado) {
    return {Propiedad{std::move(nombre), estado}};
  }
  static ErrorCodificacion audio(std::string mensaje) { return {Audio{std::move(mensaje)}}; }

  // The text shown to the operator, in the interface language. The property
  // name is a library identifier and stays untranslated.
  std::string descripcion() const;

  bool operator==(const ErrorCodificacion&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ErrorCodificacion& error);

}  // namespace travia
