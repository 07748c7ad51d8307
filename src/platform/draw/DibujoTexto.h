#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

enum class AlineacionTexto : std::uint8_t { izquierda, centro, derecha };

// Colours are 0xAARRGGBB.
struct EstiloTexto {
  std::string familia;
  double tamano = 96;  // pixels
  bool negrita = false;
  bool cursiva = false;
  bool subrayado = false;
  bool tachado = false;
  std::uint32_t color1 = 0xFFFFFFFFu;
  std::uint32_t color2 = 0xFFFFFFFFu;  // differs from color1: a gradient, top to bottom
  double contorno = 0;                 // outline thickness; 0 = none
  std::uint32_t colorContorno = 0xFF000000u;
  bool sombra = false;
  double desplazamientoSombra = 0;  // right and down
  std::uint32_t colorSombra = 0xB0000000u;
  std::uint32_t colorFondo = 0;  // drawn when its alpha is not 0
  AlineacionTexto alineacion = AlineacionTexto::izquierda;
  double anchoColumna = 0;  // > 0: every line laid out in this width
  bool ajusteLinea = false;  // wrap at anchoColumna
  bool antialias = true;
};

struct TextoDibujado {
  std::shared_ptr<BufferPixeles> buffer;  // premultiplied BGRA
  int lineas = 0;
  int altoLinea = 0;
  // Where the first line's baseline lies, from the top left.
  int xPrimeraLinea = 0;
  int lineaBasePrimera = 0;
};

// The text laid out in lines (one per LF, blank lines kept tall; wrapped at
// the column width when asked) and drawn with outline, shadow and fill into
// a picture whose size follows it: width = column (or longest line) + 2 ×
// outline + shadow offset, height = lines × line height + the same, each at
// most 16384. Nothing for an empty text or a picture that cannot be made.
// Thread: any thread; the first call creates the process's one off-screen Qt
// GUI instance when the program has none, which the font database needs.
std::optional<TextoDibujado> dibujarTexto(std::string_view texto, const EstiloTexto& estilo);

// The bytes of a text file as UTF-8: UTF-16 with a byte-order mark, UTF-8
// (with or without one), and anything that is not valid UTF-8 as ISO Latin 1.
// Thread: any thread.
std::string textoDesdeBytes(std::string_view bytes);

}  // namespace travia::plataforma
