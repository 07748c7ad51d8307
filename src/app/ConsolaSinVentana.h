#pragma once

#include <string_view>

#include "foundation/Senal.h"

namespace travia {

class ControlVivo;
class MotorTravia;

// What the program without a window tells the operator, on standard error, one line each headed by the
// local time: every warning of the engine (also one a later warning replaced at once) and the end of each
// one whose cause ended (a canvas no longer losing frames), every warning a
// source raises (a file it cannot read) and every change of a destination's state (connecting, on air,
// reconnecting, failed).
// Thread: main queue.
class ConsolaSinVentana {
 public:
  // Starts with the warning already shown, if any.
  ConsolaSinVentana(MotorTravia& motor, ControlVivo& control);

  // "HH:MM:SS texto"; a text of several lines gives one line each. Thread: any thread.
  static void linea(std::string_view texto);

 private:
  Conexion avisos_;
  Conexion terminados_;
  Conexion fuentes_;
  Conexion destinos_;
};

}  // namespace travia
