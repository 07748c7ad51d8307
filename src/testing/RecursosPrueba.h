#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/ProcesoHijo.h"

// What tests of every layer share: loopback ports, scratch folders, files.
namespace travia::pruebas {

// A loopback port nobody listens on right now.
std::uint16_t puertoLibre();
// A loopback port held bound, never listening, for the object's life:
// connections to it are refused, and no test running beside this one can
// start listening on it meanwhile, as it may on a port that was merely free.
// Thread: one owner.
class PuertoCerrado {
 public:
  PuertoCerrado();
  ~PuertoCerrado();
  PuertoCerrado(const PuertoCerrado&) = delete;
  PuertoCerrado& operator=(const PuertoCerrado&) = delete;
  std::uint16_t puerto() const { return puerto_; }

 private:
  int descriptor_ = -1;
  std::uint16_t puerto_ = 0;
};

// True once something accepts on 127.0.0.1:puerto within the limit.
bool esperarPuerto(std::uint16_t puerto, std::chrono::milliseconds limite = std::chrono::seconds(5));

// A folder under the system temp folder, removed with its contents at the end.
class CarpetaTemporal {
 public:
  explicit CarpetaTemporal(const std::string& prefijo);
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

// The whole file as it is on disk; empty when it cannot be read.
std::string leerArchivo(const std::filesystem::path& p);

// True once some process listens on 127.0.0.1:puerto, seen without
// connecting (a one-shot listener would take the probe for its client).
// False at once when `proceso`, the one expected to listen, has ended.
bool esperarEscucha(std::uint16_t puerto, std::chrono::milliseconds limite = std::chrono::seconds(30),
                    ProcesoHijo* proceso = nullptr);

// The source tree and the build folder of this build, for tests that read
// resources or keep generated material between runs.
const std::filesystem::path& carpetaFuentes();
const std::filesystem::path& carpetaBuild();

}  // namespace travia::pruebas
