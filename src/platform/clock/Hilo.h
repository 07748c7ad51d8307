#pragma once

#include <string>
#include <string_view>

namespace travia::plataforma {

// Linux keeps at most 15 bytes of a thread name.
inline constexpr std::size_t kLargoMaximoNombreHilo = 15;

// Shortens a dotted queue label to a thread name of at most 15 bytes that
// keeps the part that tells threads apart (the tail), so tools like top and gdb
// still show "rtmp.YouTube" rather than "quelmara.travi":
//   1. the program's own words ("quelmara", "travia") are dropped from the front;
//   2. if still too long, every word but the last becomes its first four letters
//      in lower case ("Composicion" -> "comp");
//   3. if still too long, whole words are dropped from the front;
//   4. if the last word alone is too long, its last 15 bytes are kept, never
//      cutting a UTF-8 character in half.
// An empty result becomes "travia". Thread: any thread.
std::string nombreCortoHilo(std::string_view etiqueta);

// Names the calling thread after `etiqueta` (shortened as above). Thread: any.
void nombrarHiloActual(std::string_view etiqueta);

// The calling thread's name as the kernel holds it. Thread: any thread.
std::string nombreHiloActual();

// The real-time priority of the program's own threads (render, audio, the
// workers that draw tiles): all alike, so none holds another back.
inline constexpr int kPrioridadTiempoReal = 10;

// Asks for SCHED_FIFO for the calling thread (with SCHED_RESET_ON_FORK so
// children such as an ffmpeg started by a test do not inherit it). Without the
// right (RLIMIT_RTPRIO, CAP_SYS_NICE) the thread keeps its policy: the caller
// goes on and may only note the false. Thread: any thread (acts on itself).
bool intentarTiempoReal(int prioridad = kPrioridadTiempoReal);

// The cores this process may run on: its affinity mask, which a launcher
// such as taskset or a container narrows below the machine's count. At least
// 1. Thread: any thread.
unsigned nucleosUtilizables();

// Flushes denormal results and inputs to zero on the calling thread: decaying
// filter tails and ramps otherwise crawl through denormals at many times the
// cost of a normal multiply. Thread: acts on the calling thread only.
void activarSinDenormales() noexcept;

// Ends the AVX upper state a linked library's start-up code leaves in use
// (every thread created afterwards inherits it): while it is in use each SSE
// instruction merges with it, and float loops ran four times slower. Changes
// no value an SSE instruction can see. Thread: acts on the calling thread only.
void limpiarEstadoAvx() noexcept;

}  // namespace travia::plataforma
