#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/AutoridadPruebaTLS.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

// nginx with the RTMP module on its own prefix and a free loopback port,
// application "live" with live on. Stopped by PID.
// Thread: one owner.
class ServidorNginxRTMP {
 public:
  static std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> iniciar();
  // One that also records every published stream, as it received it (grabacion); each publication of a key
  // writes its file anew, unless `seguida`, where one published again (after a reconnection) goes on in it.
  static std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> iniciarGrabando(bool seguida = false);
  // One that takes each publication and, at the first message longer than `bytes` (a frame of a bitrate above
  // what it admits), notes «too big message» and drops the connection.
  static std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> iniciarConMensajeMaximo(std::size_t bytes);
  // On a port the product fixes (the self-test's listeners); a `mensajeMaximo` of 0 leaves nginx's own limit.
  static std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> iniciarEn(std::uint16_t puerto,
                                                                                  bool grabar = false,
                                                                                  bool seguida = false,
                                                                                  std::size_t mensajeMaximo = 0);
  ~ServidorNginxRTMP() { detener(); }

  std::uint16_t puerto() const { return puerto_; }
  std::string url(const std::string& clave) const;
  std::filesystem::path grabacion(const std::string& clave) const { return carpeta_.ruta() / (clave + ".flv"); }
  void detener();
  // Stops the process as SIGSTOP does, a stalled server: it reads and answers nothing while the system
  // keeps its connections open; reanudar (SIGCONT) lets it go on. A server still paused at its end is
  // let go before it is stopped.
  void pausar();
  void reanudar();
  // Starts again on the same port (a server that came back).
  std::expected<void, std::string> reiniciar();
  // The error log, where nginx notes every publish and play.
  std::string registro() const;

 private:
  ServidorNginxRTMP() : carpeta_("travia-nginx") {}
  CarpetaTemporal carpeta_;
  std::uint16_t puerto_ = 0;
  std::optional<ProcesoHijo> proceso_;
  bool pausado_ = false;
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
