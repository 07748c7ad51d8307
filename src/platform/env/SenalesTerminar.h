#pragma once

#include <chrono>
#include <functional>

namespace travia::plataforma {

// The request to end the program that a terminal or the session manager
// sends (SIGINT, SIGTERM). They are taken by one waiting thread rather than
// by an asynchronous handler, so the program can end in order on its main
// queue instead of inside whatever a signal interrupts.

// Keeps both signals from interrupting the calling thread and every thread
// it starts afterwards. Call first thing in main, before any thread exists.
// Thread: the main thread, once.
void bloquearSenalesTerminar();

// Waits until one of them arrives and returns its number.
// Thread: a thread of its own, after bloquearSenalesTerminar.
int esperarSenalTerminar();

// Takes the end request on a thread of its own, so it is honoured whatever
// the main thread is doing: `alPedir` runs there with the signal's number and
// should only post the orderly end to the main queue. From then on the
// program has `plazo` to end, or longer while a ReservaPlazoTerminar is held. When it has not (its main thread is stuck
// in a long start, a step of the end hangs), `alVencer` runs there to say so and the process exits at once with 128 +
// the signal's number, as a shell shows a program a signal ended. Later requests meanwhile are taken and dropped.
// Thread: once, after bloquearSenalesTerminar; both callbacks on the watching
// thread.
void vigilarSenalesTerminar(std::function<void(int senal)> alPedir, std::chrono::milliseconds plazo,
                            std::function<void()> alVencer);

// Held while a step an end must not cut short may be under way (recordings that run or are being
// finished): a request that comes meanwhile is given `plazo` at once, on the watching thread, so the grant
// does not wait for a main thread that may be busy. The longest held counts.
// Thread: any thread.
class ReservaPlazoTerminar {
 public:
  explicit ReservaPlazoTerminar(std::chrono::milliseconds plazo);
  ~ReservaPlazoTerminar();
  ReservaPlazoTerminar(const ReservaPlazoTerminar&) = delete;
  ReservaPlazoTerminar& operator=(const ReservaPlazoTerminar&) = delete;

 private:
  std::chrono::milliseconds plazo_;
};

// Gives the end `plazo` more from now, for a step known to take longer
// (finishing recordings). Asked before any request has come (the operator
// quits), it holds for a request that comes later: a request never shortens
// what was granted, and the grant never shortens the request's own time.
// Thread: any thread.
void prorrogarTerminar(std::chrono::milliseconds plazo);

// A file-size limit (ulimit -f) would end the program without a word the first time anything grows a file
// past it, a sound library's shared buffer at the start or a recording later. Ignored, the signal turns
// into a write that fails with EFBIG, which the recorder tells the operator as a cut. Inherited by the
// programs it starts. Call first thing in main, before any thread exists.
// Thread: the main thread, once.
void ignorarLimiteTamanoArchivo();

}  // namespace travia::plataforma
