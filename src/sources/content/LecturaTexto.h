#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The part of a text that a text source lays out.
// Thread: any thread.
namespace travia::LecturaTexto {

// No canvas shows more at a size anyone can read, and laying out a text
// costs time and memory by its length (10 MB of text took minutes and a
// gigabyte): a longer text is cut to this many characters before layout.
inline constexpr std::size_t kMaximoCaracteres = 20000;

struct TextoLeido {
  std::string texto;
  // Characters were left out: the text was longer than kMaximoCaracteres,
  // or the file held more than the part that was read.
  bool recortado = false;
};

// Keeps the first kMaximoCaracteres characters of a UTF-8 text (the last
// ones when `delFinal`), cut between characters; whether it cut anything.
bool recortar(std::string& texto, bool delFinal);

// The file's bytes as the text shown: decoded (UTF-16 with a byte-order
// mark, UTF-8, else ISO Latin 1), line ends made LF, trailing line feeds
// dropped; in chat-log mode only the last `lineasChat` lines, the last one
// even without its line break (a character the writer has not finished is
// left out). At most kMaximoCaracteres characters: the head, or in chat-log
// mode the tail.
TextoLeido normalizar(std::string_view bytes, std::optional<int> lineasChat);

// Reads from the file only the bytes that can hold what is shown: the head,
// or the tail in chat-log mode. None when it cannot be opened or read.
std::optional<TextoLeido> leerArchivo(const std::string& ruta, std::optional<int> lineasChat);

}  // namespace travia::LecturaTexto
