#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Finishes a recorded ISO base media file (MP4 or QuickTime) in place: the
// first sound track gets an edit list that cuts the decoder warm-up packets
// (or waits for late audio) and a 'roll' sample group of distance -1; its
// header and the movie's then state the durations the edits give, so players
// that read the headers agree with those that follow the edits. Only the
// movie box is rewritten; media data never moves, so chunk offsets stay valid.
// Thread: stateless; each call works on its own file handle on the calling
// thread, and calls for different files may run at the same time.
namespace travia::EdicionMP4 {

// One box found while parsing: body = [inicio + cabecera, inicio + tam).
struct Caja {
  std::string tipo;
  std::int64_t inicio = 0;
  int cabecera = 8;
  std::int64_t tam = 0;

  bool operator==(const Caja&) const = default;
};

// The editor's errors arise before anything is written, so the file is left
// exactly as the writer closed it; `sistema` carries an errno from the file
// operations, and one from the final write or cut may leave the file changed.
struct ErrorEdicionMP4 {
  enum class Caso { formato, sinMoov, sinPistaAudio, sistema };
  Caso caso = Caso::formato;
  std::string mensaje;  // the `formato` message
  int codigo = 0;       // errno for `sistema`

  static ErrorEdicionMP4 formato(std::string mensaje) { return {Caso::formato, std::move(mensaje), 0}; }
  static ErrorEdicionMP4 sinMoov() { return {Caso::sinMoov, {}, 0}; }
  static ErrorEdicionMP4 sinPistaAudio() { return {Caso::sinPistaAudio, {}, 0}; }
  static ErrorEdicionMP4 sistema(int codigo) { return {Caso::sistema, {}, codigo}; }

  // Untranslated on purpose: these texts describe the file, for logs and reports.
  std::string description() const;

  bool operator==(const ErrorEdicionMP4&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ErrorEdicionMP4& error);

// A movie box larger than this is not read: a damaged size field must not
// turn into a huge allocation.
inline constexpr std::int64_t kMaxMoov = 256LL * 1024 * 1024;

// Rewrites the file's first sound track: recorteMuestras samples cut from the
// start of its media, retrasoMuestras samples of silence before it, both at
// `frecuencia` Hz.
std::expected<void, ErrorEdicionMP4> ajustarAudio(const std::filesystem::path& ruta,
                                                  std::int64_t recorteMuestras,
                                                  std::int64_t retrasoMuestras, int frecuencia);

// The pure core of ajustarAudio: the movie box (header included) rewritten.
std::expected<std::vector<std::uint8_t>, ErrorEdicionMP4> reescribirMoov(
    std::span<const std::uint8_t> moov, std::int64_t recorteMuestras,
    std::int64_t retrasoMuestras, int frecuencia);

// Builders and readers, public so tests can check them byte for byte.
std::vector<Caja> cajas(std::span<const std::uint8_t> datos, std::size_t a, std::size_t b);
std::vector<std::uint8_t> caja(std::string_view tipo, std::span<const std::uint8_t> cuerpo);

struct EntradaEdicion {
  std::uint64_t duracion = 0;  // movie time scale
  std::int64_t tiempoMedio = 0;  // media time scale; -1 = empty edit
  bool operator==(const EntradaEdicion&) const = default;
};
std::vector<std::uint8_t> elst(std::span<const EntradaEdicion> entradas);
std::vector<std::uint8_t> sgpdRoll();
std::vector<std::uint8_t> sbgpRoll(std::uint32_t muestras);

// The edit list entries for one sound track (empty edit first when delayed).
std::vector<EntradaEdicion> entradasEdicion(std::int64_t recorteMuestras,
                                            std::int64_t retrasoMuestras, int frecuencia,
                                            std::uint32_t escalaPelicula, std::uint32_t escalaMedio,
                                            std::uint64_t duracionMedio);

}  // namespace travia::EdicionMP4
