#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/ProcesoHijo.h"
#include "testing/AutoridadPruebaTLS.h"
#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

// Makes a small media file with the ffmpeg command line: `argumentos` go
// between "ffmpeg -nostdin -v error -y" and the output path.
std::expected<std::filesystem::path, std::string> generarMedio(const std::filesystem::path& carpeta,
                                                               const std::string& nombre,
                                                               const std::vector<std::string>& argumentos);

// A folder served over HTTPS (python's http.server behind TLS) on a free
// loopback port. Stopped by PID.
// Thread: one owner.
class ServidorHTTPS {
 public:
  static std::expected<std::unique_ptr<ServidorHTTPS>, std::string> iniciar(const std::filesystem::path& raiz,
                                                                            const std::filesystem::path& certificado,
                                                                            const std::filesystem::path& clave);
  std::uint16_t puerto() const { return puerto_; }
  std::string url(const std::string& ruta) const;

 private:
  ServidorHTTPS() = default;
  std::uint16_t puerto_ = 0;
  std::optional<ProcesoHijo> proceso_;
};

// A loopback listener that accepts connections and then either never sends
// anything (`bytes` empty) or sends `bytes` and then goes quiet with the
// connection left open.
// Thread: one owner.
class ServidorCallado {
 public:
  explicit ServidorCallado(std::string bytes = {});
  ~ServidorCallado();
  ServidorCallado(const ServidorCallado&) = delete;
  ServidorCallado& operator=(const ServidorCallado&) = delete;
  std::uint16_t puerto() const { return puerto_; }
  int aceptadas() const { return aceptadas_.load(); }

 private:
  int escucha_ = -1;
  std::uint16_t puerto_ = 0;
  std::string bytes_;
  std::atomic<bool> parar_{false};
  std::atomic<int> aceptadas_{0};
  std::vector<int> clientes_;
  std::thread hilo_;
};

}  // namespace travia::pruebas
