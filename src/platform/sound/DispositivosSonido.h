#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace travia::plataforma {

// An output device of the sound server.
struct SumideroSonido {
  std::uint32_t indice = 0;
  std::string nombre;        // stable id (what settings store)
  std::string descripcion;   // what the operator sees
  int canales = 0;
  std::uint32_t frecuencia = 0;
  std::string monitor;       // name of the source that hears what it plays

  friend bool operator==(const SumideroSonido&, const SumideroSonido&) = default;
};

// An input device of the sound server; the monitor of an output is one too.
struct FuenteSonido {
  std::uint32_t indice = 0;
  std::string nombre;
  std::string descripcion;
  int canales = 0;
  std::uint32_t frecuencia = 0;
  std::string formato;       // the server's sample format name ("s16le", "float32le", …)
  bool esMonitor = false;
  std::string rutaBus;       // device.bus_path, else sysfs.path; may be empty

  friend bool operator==(const FuenteSonido&, const FuenteSonido&) = default;
};

// A playback stream of some application, played on one output.
struct EntradaSumidero {
  std::uint32_t indice = 0;
  std::uint32_t sumidero = 0;
  std::string aplicacion;            // application.name
  std::optional<std::int64_t> pid;   // application.process.id
  std::string binario;               // application.process.binary
  std::string medio;                 // media.name
  bool pausada = false;

  friend bool operator==(const EntradaSumidero&, const EntradaSumidero&) = default;
};

}  // namespace travia::plataforma
