#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// Boxes of an MP4 or QuickTime file written byte by byte on the test side, independent of the recorder's own
// builders, so a test that checks those builders or feeds their readers a crafted file does not lean on them.
namespace travia::pruebas {

using BytesCaja = std::vector<std::uint8_t>;

// `v` big-endian in `bytes` bytes; widths past eight are zero padding in front of the number.
BytesCaja numeroBE(std::uint64_t v, int bytes);
// The four (or any) characters of a box type or a brand, as they stand in the file.
BytesCaja texto(std::string_view t);
BytesCaja unir(std::initializer_list<BytesCaja> partes);
// A box of type `tipo` around `cuerpo`, with its 32-bit size.
BytesCaja cajaPrueba(std::string_view tipo, const BytesCaja& cuerpo);

}  // namespace travia::pruebas
