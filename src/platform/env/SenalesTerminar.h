#pragma once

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

}  // namespace travia::plataforma
