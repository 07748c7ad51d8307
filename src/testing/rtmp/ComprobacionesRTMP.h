#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace travia::pruebas {

// ffprobe's standard output for these arguments and the file (or stream address); empty on failure.
std::string probar(const std::vector<std::string>& extra, const std::string& entrada);

// The non-empty lines of a text.
std::vector<std::string> lineas(const std::string& texto);

// What a player needs of a pulled stream or a file: H.264 at the given size plus AAC, a key frame at the
// start (which may be off the encoder's grid), the next within `intervaloClave` seconds and from there on the
// first frame at or after every `intervaloClave` seconds (within `tolerancia`; later only where the frames
// before it are missing, as a busy encoder drops them), decode times strictly increasing up to at least
// `segundosMinimos`. Reports through gtest.
void comprobarReproducible(const std::filesystem::path& archivo, int ancho, int alto, double segundosMinimos,
                           double intervaloClave = 2.0, double tolerancia = 0.05);

// Where a file's track of that kind ("v" or "a") ends: its last packet's time plus that packet's duration, in
// seconds; none when it has no such track.
std::optional<double> finDePista(const std::filesystem::path& archivo, const std::string& tipo);

// The file's sound reaches the end of its picture and stops there, both within `tolerancia`. Reports through
// gtest, with the figures.
void comprobarSonidoHastaElFin(const std::filesystem::path& archivo, double tolerancia = 0.1);

}  // namespace travia::pruebas
