/*
 * Checks how a sound input is matched to its camera, how format codes are spelled, and what the
 * V4L2 backend lists and delivers. The first two parts work on plain strings and numbers; the
 * listing uses a temporary folder, and the last part needs a real capture node and skips itself
 * without one.
 */
#include "platform/camera/DispositivosCamara.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/camera/BackendCamara.h"
#include "platform/camera/BackendV4L2.h"
#include "testing/RecursosPrueba.h"

namespace travia::plataforma {
namespace {

TEST(DispositivosCamara, ElAudioDeLaCamaraSeReconocePorSuRutaDeBus) {
  DispositivoCamara usb;
  usb.rutaBus = "pci-0000:00:14.0-usb-0:1:1";
  usb.rutaSysfs = "/devices/pci0000:00/0000:00:14.0/usb1/1-1";
  DispositivoCamara pci;
  // Without "-usb-" in the path nothing is stripped, so ".0" and ".1" stay different devices.
  pci.rutaBus = "pci-0000:03:00.0";
  struct Caso {
    const DispositivoCamara* camara;
    const char* ruta;
    bool mismo;
  };
  for (const auto& c : {
           // The final ".2" is cut from the input's path; the camera's own path stays whole,
           // because its last dot, in "14.0", comes before its last colon.
           Caso{&usb, "pci-0000:00:14.0-usb-0:1:1.2", true},
           Caso{&usb, "pci-0000:00:14.0-usb-0:1:1.0", true},
           Caso{&usb, "pci-0000:00:14.0-usb-0:1:11.2", false},  // another port, same prefix
           Caso{&usb, "pci-0000:00:14.0-usb-0:2:1.2", false},
           Caso{&usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.2/sound/card1", true},
           Caso{&usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.2/sound/card2", false},
           Caso{&usb, "", false},
           Caso{&pci, "pci-0000:03:00.0", true},
           Caso{&pci, "pci-0000:03:00.1", false},
       }) {
    SCOPED_TRACE(c.ruta);
    EXPECT_EQ(mismoAparato(*c.camara, c.ruta), c.mismo);
  }
  EXPECT_EQ(nombreCodigoCamara(static_cast<std::uint32_t>(CodigoCamara::mjpeg)), "MJPG");
  // Codes are read from the low byte up: 0x33, 0x32, 0x31 give "321", and the zero byte becomes
  // "?".
  EXPECT_EQ(nombreCodigoCamara(0x00313233), "321?");
}

TEST(DispositivosCamara, UnaCarpetaSinNodosDeCapturaNoListaCamaras) {
  pruebas::CarpetaTemporal carpeta("travia-dev");
  // An ordinary file with a capture node's name; the temporary stream closes at the end of the
  // statement, so the file is complete before the listing.
  std::ofstream(carpeta.ruta() / "video0") << "no soy un dispositivo";
  std::ofstream(carpeta.ruta() / "audio0") << "";
  EXPECT_TRUE(crearBackendV4L2(carpeta.ruta())->dispositivos().empty());
  EXPECT_TRUE(crearBackendV4L2(carpeta.ruta() / "no-existe")->dispositivos().empty());
}

// Runs only where a camera is plugged in: it must list formats and deliver a
// frame of the size it granted.
TEST(DispositivosCamara, UnaCamaraRealEntregaCuadros) {
  if (!std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "no /dev/video0 on this machine";
  auto backend = crearBackendV4L2();
  const auto lista = backend->dispositivos();
  if (lista.empty() || lista.front().formatos.empty()) GTEST_SKIP() << "no capture node with a format this program reads";
  const auto& d = lista.front();
  const auto& f = d.formatos.front();
  // These are declared before the stream because its callback uses them from the capture thread,
  // which the stream's destructor joins.
  std::mutex m;
  std::condition_variable cv;
  std::optional<CuadroCamara> cuadro;
  auto flujo = backend->abrir(d, {f.codigo, f.ancho, f.alto, f.rangos.front().duracionMinima},
                              {.alCuadro =
                                   [&](CuadroCamara c) {
                                     std::scoped_lock l(m);
                                     cuadro = std::move(c);
                                     cv.notify_all();
                                   },
                               .alPerder = {}});
  if (!flujo && flujo.error().error == ErrorCamara::enUso) GTEST_SKIP() << "the camera is in use";
  ASSERT_TRUE(flujo) << flujo.error().detalle;
  // Declared after the stream, so it unlocks first on exit; otherwise the join could wait on a
  // callback blocked on this mutex.
  std::unique_lock l(m);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return cuadro.has_value(); }));
  // Compared with the granted size, since the driver may adjust the requested one. The lock is
  // still held, so no later frame replaces this one meanwhile.
  EXPECT_EQ(cuadro->buffer->ancho(), (*flujo)->formatoActivo().ancho);
  EXPECT_EQ(cuadro->buffer->alto(), (*flujo)->formatoActivo().alto);
}

}  // namespace
}  // namespace travia::plataforma
