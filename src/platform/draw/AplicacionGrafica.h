#pragma once

namespace travia::plataforma {

// Qt must have its application object before any thread uses it: one made
// while another thread is already reading an image frees what that thread
// allocated, and takes the wrong thread for the main one. Every entry point
// of this area that touches Qt calls this first. When the program made no
// instance (tests, tools, the headless self-test) one off-screen instance is
// made once, by the first caller, and kept for the life of the process.
// Thread: any thread.
void asegurarAplicacionGrafica();

}  // namespace travia::plataforma
