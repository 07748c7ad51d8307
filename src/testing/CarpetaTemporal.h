#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace travia::pruebas {

// A fresh folder under /tmp for one test, removed with everything in it when the test ends.
class CarpetaTemporal {
 public:
  CarpetaTemporal();
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

// Sets an environment variable for the life of the object and restores the previous value afterwards.
class VariableEntornoTemporal {
 public:
  VariableEntornoTemporal(std::string nombre, const std::string& valor);
  ~VariableEntornoTemporal();
  VariableEntornoTemporal(const VariableEntornoTemporal&) = delete;
  VariableEntornoTemporal& operator=(const VariableEntornoTemporal&) = delete;

 private:
  std::string nombre_;
  std::optional<std::string> anterior_;
};

}  // namespace travia::pruebas
