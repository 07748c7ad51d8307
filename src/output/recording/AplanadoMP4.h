#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "output/recording/EdicionMP4.h"

// A plain MP4 or QuickTime recording is written as fragments and made plain
// when it is finished: a muxer writing a plain file keeps an entry of every
// sample in memory until the end (tens of bytes each, megabytes an hour per
// file), one writing fragments only the current fragment's. The finished
// file gets a movie box at its end whose sample tables point at the media
// where the fragments left it; the fragments' headers and the first movie box
// become free boxes, so no media byte moves.
// Thread: stateless; each call works on its own file handle on the calling
// thread.
namespace travia::EdicionMP4 {

// The sound track's edit that a plain recording's header carries (see ajustarAudio): written with the plain
// header, so the file gets one header write, not two.
struct AjusteAudio {
  std::int64_t recorteMuestras = 0;
  std::int64_t retrasoMuestras = 0;
  int frecuencia = 48000;
};

// Runs before each step that changes the file (a write, a cut, a sync), with its number from 0: a test stops
// the process there to show that every step leaves a file that plays.
using AntesDePaso = std::function<void(int paso)>;

// Makes the fragmented file at `ruta` plain, in place, with the sound edit
// in the same header when one is given; a file without fragments is left as
// it is, and so is one whose boxes do not reach its end exactly. A kill or a
// power cut at any moment leaves a file that plays to its end (how: see the
// steps in the source); a failed write (a full disk) leaves it fragmented.
std::expected<void, ErrorEdicionMP4> aplanar(const std::filesystem::path& ruta,
                                             const std::optional<AjusteAudio>& audio = std::nullopt,
                                             const AntesDePaso& antesDePaso = {});

// The seconds of picture the file at `ruta` holds, as a reader plays it: the first video track's samples in
// its fragments or, in a plain file, its header; 0 when it holds none (no movie box, no video sample). A
// recording cut short is told by this rather than by the last picture handed to its writer, which the cut
// may have taken back with its last fragment.
std::expected<double, ErrorEdicionMP4> segundosVideo(const std::filesystem::path& ruta);

}  // namespace travia::EdicionMP4
