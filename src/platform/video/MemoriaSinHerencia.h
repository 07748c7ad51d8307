#pragma once

#include <cstddef>

namespace travia::plataforma {

// Memory for large, long-lived buffers that are written again every frame (a
// pool's pictures, the image engine's scratch): a private mapping of its own,
// page aligned, that a child process does not inherit. Every start of a
// child by fork (the web engine starts its helper processes that way) would
// otherwise write-protect all of it, and the next write to each page would
// fault and flush the TLB of every core the program runs on: for a show's
// buffers, seconds of the real-time render threads' CPU at once. A child
// that runs on without exec must not touch such memory: it is not there.
// Thread: any thread.

// Null when memory is short or `bytes` is zero.
void* reservarSinHerencia(std::size_t bytes);
// `bytes` as it was reserved; null does nothing.
void liberarSinHerencia(void* memoria, std::size_t bytes);

}  // namespace travia::plataforma
