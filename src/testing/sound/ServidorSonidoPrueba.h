#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "testing/EntornoPrueba.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

// A private PulseAudio daemon for one test, on a socket in its own folder:
// null outputs "prueba" (the default) and "monitoreo"; the default input
// "voz", a 48 kHz mono pipe the fixture feeds in real time with a 440 Hz tone
// in 10 ms pieces, as a microphone delivers; a 440 Hz sine input "seno"
// (which hands over two seconds at a time until a client asks for less); and
// a pipe input "tubo" of 4 channels, 44.1 kHz, s16le, fed by the test through
// tubo(). While it lives the environment snapshot points PULSE_SERVER at it.
// Stopped by PID.
// Thread: one owner.
class ServidorSonidoPrueba {
 public:
  static std::expected<std::unique_ptr<ServidorSonidoPrueba>, std::string> iniciar();
  ~ServidorSonidoPrueba();

  const std::string& direccion() const { return direccion_; }
  const std::filesystem::path& tubo() const { return tubo_; }

  // pactl against this server; its standard output, or the reason it failed.
  std::expected<std::string, std::string> pactl(std::vector<std::string> argumentos) const;
  // The daemon's log, for failure messages.
  std::string registro() const;

  // Gives the calling thread, one that feeds a pipe input in real time, the
  // real-time priority a sound card's own clock stands for, where the system
  // allows it: a busy machine then cannot hold the simulated device back.
  static void ritmoDeDispositivo();

 private:
  ServidorSonidoPrueba() : carpeta_("travia-sonido") {}
  CarpetaTemporal carpeta_;
  std::string direccion_;
  std::filesystem::path tubo_;
  std::optional<ProcesoHijo> proceso_;
  std::optional<EntornoPrueba> entorno_;
  std::jthread voz_;
};

// Power of a sine of `frecuencia` Hz in `x` sampled at `fs` (Goertzel),
// normalised so a full-scale sine reads about 0.5.
double potenciaTono(const float* x, std::size_t n, double frecuencia, double fs);

}  // namespace travia::pruebas
