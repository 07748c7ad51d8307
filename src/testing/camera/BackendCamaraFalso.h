#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/camera/BackendCamara.h"

namespace travia::pruebas {

// One frame as a device would write it.
struct CuadroFalso {
  std::uint32_t codigo = 0;
  int ancho = 0;
  int alto = 0;
  std::vector<std::uint8_t> bytes;
};

// Cameras made of tables: the devices it lists, which of them are busy, and
// the frames every stream delivers, over and over, on a thread of its own
// through the real frame converter (NV12 lent without a copy, as a driver's
// aligned memory would be). It records what each opening asked for.
// Thread: any thread.
class BackendCamaraFalso final : public plataforma::BackendCamara {
 public:
  std::vector<plataforma::DispositivoCamara> dispositivos() override;
  std::expected<std::unique_ptr<plataforma::FlujoCamara>, plataforma::FalloCamara> abrir(
      const plataforma::DispositivoCamara& dispositivo, const plataforma::PeticionCamara& peticion,
      plataforma::ManejadoresCamara manejadores) override;

  void establecerDispositivos(std::vector<plataforma::DispositivoCamara> dispositivos);
  // abrir() of that device fails so (busy, refused…) until cleared.
  void establecerFallo(const std::string& id, std::optional<plataforma::FalloCamara> fallo);
  void establecerCuadros(std::vector<CuadroFalso> cuadros);
  // Every running stream of the device reports it lost and ends, and the
  // device leaves the list.
  void desconectar(const std::string& id);

  // What each successful or failed opening asked for, in order.
  std::vector<plataforma::PeticionCamara> aperturas();
  // Streams opened and not yet destroyed.
  int flujosVivos();
  // The most streams that were ever alive at once.
  int maximoFlujosVivos();

  struct Estado;

  BackendCamaraFalso();
  ~BackendCamaraFalso() override;

 private:
  std::shared_ptr<Estado> estado_;
};

inline constexpr auto kCodigoNV12 = static_cast<std::uint32_t>(plataforma::CodigoCamara::nv12);
inline constexpr auto kCodigoYUYV = static_cast<std::uint32_t>(plataforma::CodigoCamara::yuyv);
inline constexpr auto kCodigoMJPG = static_cast<std::uint32_t>(plataforma::CodigoCamara::mjpeg);

// A backend of tables in place of V4L2 while it lives.
// Thread: one owner.
struct CamarasDePrueba {
  std::shared_ptr<BackendCamaraFalso> backend = std::make_shared<BackendCamaraFalso>();
  std::shared_ptr<plataforma::BackendCamara> anterior = plataforma::BackendCamara::reemplazar(backend);
  ~CamarasDePrueba() { plataforma::BackendCamara::reemplazar(anterior); }
  CamarasDePrueba() = default;
  CamarasDePrueba(const CamarasDePrueba&) = delete;
  CamarasDePrueba& operator=(const CamarasDePrueba&) = delete;
};

// A device with the given formats; every format offers the rates 1…30.
plataforma::DispositivoCamara camaraFalsa(std::string id, std::string nombre,
                                          std::vector<plataforma::FormatoCamara> formatos, std::string rutaBus = "");

// Frames of one flat colour, given as Y, Cb, Cr.
CuadroFalso cuadroNV12(int ancho, int alto, std::uint8_t y, std::uint8_t cb, std::uint8_t cr);
CuadroFalso cuadroYUYV(int ancho, int alto, std::uint8_t y, std::uint8_t cb, std::uint8_t cr);
// A JPEG of one flat RGB colour, made by the ffmpeg program; empty bytes when it is missing.
CuadroFalso cuadroMJPEG(int ancho, int alto, const std::string& colorHex);

}  // namespace travia::pruebas
