#pragma once

#include <expected>
#include <filesystem>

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

// Makes the fragmented file at `ruta` plain, in place; a file without
// fragments is left as it is.
std::expected<void, ErrorEdicionMP4> aplanar(const std::filesystem::path& ruta);

}  // namespace travia::EdicionMP4
