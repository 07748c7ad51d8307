#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

// A loopback port nobody listens on right now.
std::uint16_t puertoLibre();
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

// nginx with the RTMP module on its own prefix and a free loopback port,
// application "live" with live on. Stopped by PID.
// Thread: one owner.
class ServidorNginxRTMP {
 public:
  static std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> iniciar();
  ~ServidorNginxRTMP() { detener(); }

  std::uint16_t puerto() const { return puerto_; }
  std::string url(const std::string& clave) const;
  void detener();
  // Starts again on the same port (a server that came back).
  std::expected<void, std::string> reiniciar();
  // The error log, where nginx notes every publish and play.
  std::string registro() const;

 private:
  ServidorNginxRTMP() : carpeta_("travia-nginx") {}
  CarpetaTemporal carpeta_;
  std::uint16_t puerto_ = 0;
  std::optional<ProcesoHijo> proceso_;
};

// A test certificate authority and server certificates made with the openssl
// command line: one signed for localhost and 127.0.0.1, one signed for another
// name only, and one self-signed for localhost and 127.0.0.1.
struct AutoridadPruebaTLS {
  std::filesystem::path ca;
  std::filesystem::path certificado, clave;                     // CA-signed, right names
  std::filesystem::path certificadoOtroNombre, claveOtroNombre;  // CA-signed, wrong name
  std::filesystem::path certificadoAutofirmado, claveAutofirmada;

  static std::expected<AutoridadPruebaTLS, std::string> crear(const std::filesystem::path& carpeta);
};

// stunnel terminating TLS on a free loopback port and passing the plain bytes on.
class TunelTLS {
 public:
  static std::expected<std::unique_ptr<TunelTLS>, std::string> iniciar(std::uint16_t destino,
                                                                       const std::filesystem::path& certificado,
                                                                       const std::filesystem::path& clave);
  ~TunelTLS() { proceso_.reset(); }
  std::uint16_t puerto() const { return puerto_; }

 private:
  TunelTLS() : carpeta_("travia-stunnel") {}
  CarpetaTemporal carpeta_;
  std::uint16_t puerto_ = 0;
  std::optional<ProcesoHijo> proceso_;
};

}  // namespace travia::pruebas

namespace travia::pruebas {
// True once some process listens on 127.0.0.1:puerto, seen without
// connecting (a one-shot listener would take the probe for its client).
// False at once when `proceso`, the one expected to listen, has ended.
bool esperarEscucha(std::uint16_t puerto, std::chrono::milliseconds limite = std::chrono::seconds(30),
                    ProcesoHijo* proceso = nullptr);
}  // namespace travia::pruebas
