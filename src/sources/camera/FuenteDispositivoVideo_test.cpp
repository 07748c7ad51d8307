/*
 * Exercises the camera source from start to stop against a fake camera backend and, for sound, a
 * test sound server. The source works on its own threads, so the tests poll for a state after a
 * start or a settings change, but check directly after detener(), which returns only once the
 * streams are closed. The backend's record of openings and live streams shows which format was
 * requested and that captures do not overlap.
 */
#include "sources/camera/FuenteDispositivoVideo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "foundation/Idioma.h"
#include "platform/image/Imagen.h"
#include "sources/CatalogoFuentes.h"
#include "testing/Esperar.h"
#include "testing/camera/BackendCamaraFalso.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using plataforma::ErrorCamara;
using plataforma::FalloCamara;
using plataforma::FormatoCamara;
using plataforma::PeticionCamara;
using V = ValorAjuste;

constexpr auto kNV12 = pruebas::kCodigoNV12;
constexpr auto kYUYV = pruebas::kCodigoYUYV;
constexpr auto kMJPG = pruebas::kCodigoMJPG;

// What these tests wait for comes from other threads, within 10 s unless a case says otherwise.
bool esperarQue(const std::function<bool()>& condicion, std::chrono::milliseconds plazo = 10s) {
  return pruebas::esperarQue(condicion, plazo);
}

std::shared_ptr<FuenteDispositivoVideo> crear(DiccionarioAjustes ajustes = {}) {
  // The cast yields null if the catalogue builds another type for this kind, which the first test
  // checks.
  return std::dynamic_pointer_cast<FuenteDispositivoVideo>(
      CatalogoFuentes::crearFuente(CatalogoFuentes::dispositivoVideo, ajustes));
}

// The published picture's centre pixel as R, G, B.
std::optional<std::array<int, 3>> centro(FuenteDispositivoVideo& f) {
  auto imagen = f.imagenActual();
  if (!imagen) return std::nullopt;
  const int w = static_cast<int>(imagen->extension().ancho());
  const int h = static_cast<int>(imagen->extension().alto());
  auto b = pruebas::renderBGRA(*imagen, w, h);
  const auto p = pruebas::pixel(*b, w / 2, h / 2);
  // The rendered bytes are in B, G, R, A order, so indexes 2, 1, 0 give R, G, B.
  return std::array<int, 3>{p[2], p[1], p[0]};
}

TEST(FuenteDispositivoVideo, CadaFormatoLlegaAlLienzoConSusColores) {
  struct Caso {
    const char* nombre;
    std::uint32_t codigo;
    pruebas::CuadroFalso cuadro;
  };
  // 601 video-range red: Y 81, Cb 90, Cr 240.
  for (const auto& c : {Caso{"NV12", kNV12, pruebas::cuadroNV12(128, 72, 81, 90, 240)},
                        Caso{"YUYV", kYUYV, pruebas::cuadroYUYV(128, 72, 81, 90, 240)},
                        Caso{"MJPEG", kMJPG, pruebas::cuadroMJPEG(128, 72, "FF0000")}}) {
    SCOPED_TRACE(c.nombre);
    // Stops here if a test frame could not be produced, rather than blaming the source for a
    // missing picture.
    ASSERT_FALSE(c.cuadro.bytes.empty());
    pruebas::CamarasDePrueba camaras;
    camaras.backend->establecerDispositivos({pruebas::camaraFalsa("usb-1", "Cámara", {{c.codigo, 128, 72, {}}})});
    camaras.backend->establecerCuadros({c.cuadro});
    auto f = crear();
    ASSERT_TRUE(f);
    f->iniciar();
    // Waiting for a third frame shows that the stream keeps delivering, not just that it opened.
    ASSERT_TRUE(esperarQue([&] { return f->fotogramas() > 2; }));
    EXPECT_EQ(f->tamanoNativo(), (Tamano{128, 72}));
    const auto rgb = centro(*f);
    ASSERT_TRUE(rgb);
    // Pure red would be 255, 0, 0; the margin of 20 allows for rounding in the colour conversion
    // and for JPEG loss.
    EXPECT_GE((*rgb)[0], 235);
    EXPECT_LE((*rgb)[1], 20);
    EXPECT_LE((*rgb)[2], 20);
    EXPECT_EQ(f->formatoActivo(), "Cámara 128x72 30 fps");
    EXPECT_EQ(f->aviso(), std::nullopt);
    f->detener();
    EXPECT_FALSE(f->capturando());
    EXPECT_TRUE(f->imagenActual().has_value()) << "the last picture stays after a stop";
  }
}

TEST(FuenteDispositivoVideo, AvisosDeApertura) {
  struct Caso {
    const char* nombre;
    std::optional<FalloCamara> fallo;
    bool sinCamaras;
    std::string aviso;
  };
  for (const auto& c : {
           // The system's detail is absent from this expected text, whereas the next case, a
           // general failure, must show it.
           Caso{"en uso", FalloCamara{ErrorCamara::enUso, "Device or resource busy"}, false,
                "No se pudo abrir «Cámara USB»: La cámara está en uso por otra aplicación."},
           Caso{"otro fallo", FalloCamara{ErrorCamara::fallo, "Input/output error"}, false,
                "No se pudo abrir «Cámara USB»: Input/output error"},
           Caso{"sin permiso", FalloCamara{ErrorCamara::sinPermiso, "Permission denied"}, false,
                "Falta el permiso de Cámara para usar la cámara o la tarjeta de captura. Añade tu usuario al grupo "
                "«video» (sudo usermod -aG video $USER), vuelve a iniciar sesión y vuelve a intentarlo."},
           Caso{"ninguna cámara", std::nullopt, true,
                "No se encontró la cámara. Conéctala o elige otra en Propiedades."},
       }) {
    SCOPED_TRACE(c.nombre);
    pruebas::CamarasDePrueba camaras;
    if (!c.sinCamaras)
      camaras.backend->establecerDispositivos({pruebas::camaraFalsa("usb-1", "Cámara USB", {{kNV12, 64, 48, {}}})});
    camaras.backend->establecerFallo("usb-1", c.fallo);
    auto f = crear();
    f->iniciar();
    // The notice is set on the session queue after iniciar() has returned, so it has to be waited
    // for.
    ASSERT_TRUE(esperarQue([&] { return f->aviso().has_value(); }));
    EXPECT_EQ(f->aviso(), c.aviso);
    EXPECT_FALSE(f->capturando());
    // The next start tries again, and succeeds once the device is free.
    camaras.backend->establecerFallo("usb-1", std::nullopt);
    // With no camera listed there is nothing a second start could open.
    if (c.sinCamaras) continue;
    f->detener();
    f->iniciar();
    // Both conditions are needed: the build marks the session as running before it clears the old
    // notice, so capturando() alone could be true too early.
    EXPECT_TRUE(esperarQue([&] { return f->capturando() && !f->aviso(); }));
    f->detener();
  }
}

TEST(FuenteDispositivoVideo, DesenchufadaAvisaYParaLimpiamente) {
  pruebas::CamarasDePrueba camaras;
  camaras.backend->establecerDispositivos({pruebas::camaraFalsa("usb-1", "Cámara USB", {{kNV12, 64, 48, {}}})});
  camaras.backend->establecerCuadros({pruebas::cuadroNV12(64, 48, 81, 90, 240)});
  auto f = crear();
  f->iniciar();
  ASSERT_TRUE(esperarQue([&] { return f->fotogramas() > 0; }));
  camaras.backend->desconectar("usb-1");
  // The loss is handled on the session queue, which closes the streams first and sets the notice
  // last, so the test waits for the whole outcome.
  ASSERT_TRUE(
      esperarQue([&] { return f->aviso().has_value() && !f->capturando() && camaras.backend->flujosVivos() == 0; }));
  EXPECT_EQ(f->aviso(), "Se desconectó la cámara «Cámara USB». Conéctala de nuevo o elige otra en Propiedades.");
  // Stopping after a loss closes a session that is already closed, which must do no harm.
  f->detener();
}

TEST(FuenteDispositivoVideo, AjustesCambiadosReinicianYUnaCamaraAusenteCaeALaPrimera) {
  pruebas::CamarasDePrueba camaras;
  camaras.backend->establecerDispositivos(
      {pruebas::camaraFalsa("usb-1", "Primera", {{kYUYV, 1280, 720, {}}, {kYUYV, 640, 480, {}}}),
       pruebas::camaraFalsa("usb-2", "Segunda", {{kNV12, 320, 240, {}}})});
  auto f = crear({{"dispositivo", V::texto("usb-que-no-esta")}});
  f->iniciar();
  ASSERT_TRUE(esperarQue([&] { return f->capturando(); }));
  // The unknown id falls back to the first camera, and the default "alta" takes its larger size;
  // 30 fps is the top of the range, so the device's own 1/30 is kept.
  EXPECT_EQ(camaras.backend->aperturas().back(), (PeticionCamara{kYUYV, 1280, 720, {1, 30}}));
  f->modificarAjustes([](auto& a) { a["preajuste"] = V::texto("media"); });
  // The count tells the new capture from the one it replaced, and capturando() tells that the
  // opening succeeded.
  ASSERT_TRUE(esperarQue([&] { return camaras.backend->aperturas().size() == 2 && f->capturando(); }));
  // "media" aims at 307200 pixels: 640x480 hits it exactly, while 1280x720 is 614400 away.
  EXPECT_EQ(camaras.backend->aperturas().back(), (PeticionCamara{kYUYV, 640, 480, {1, 30}}));
  f->modificarAjustes([](auto& a) {
    a["usar_preajuste"] = V::booleano(false);
    a["resolucion"] = V::texto("1280x720");
    a["fps"] = V::numero(24);
  });
  ASSERT_TRUE(esperarQue([&] { return camaras.backend->aperturas().size() == 3 && f->capturando(); }));
  // 24 lies 6 below the top of the range, so the duration is built as 1000 over round(24 × 1000).
  EXPECT_EQ(camaras.backend->aperturas().back(), (PeticionCamara{kYUYV, 1280, 720, {1000, 24000}}));
  f->modificarAjustes([](auto& a) { a["dispositivo"] = V::texto("usb-2"); });
  ASSERT_TRUE(esperarQue([&] { return camaras.backend->aperturas().size() == 4 && f->capturando(); }));
  // The exact request for 1280x720 is still in force and this camera has only 320x240, so its
  // first format is used instead.
  EXPECT_EQ(camaras.backend->aperturas().back().codigo, kNV12);
  EXPECT_EQ(camaras.backend->flujosVivos(), 1);
  f->detener();
  // Needs no waiting, because detener() closes the streams before it returns.
  EXPECT_EQ(camaras.backend->flujosVivos(), 0);
  // Not active: a change opens nothing.
  f->modificarAjustes([](auto& a) { a["fps"] = V::numero(15); });
  // The count stays at the four openings made while the source was active.
  EXPECT_EQ(camaras.backend->aperturas().size(), 4u);
}

TEST(FuenteDispositivoVideo, ArranquesYParadasSeguidosDejanUnaCaptura) {
  pruebas::CamarasDePrueba camaras;
  camaras.backend->establecerDispositivos({pruebas::camaraFalsa("usb-1", "Cámara", {{kNV12, 64, 48, {}}})});
  camaras.backend->establecerCuadros({pruebas::cuadroNV12(64, 48, 81, 90, 240)});
  auto f = crear();
  for (int i = 0; i < 20; ++i) {
    f->iniciar();
    // Every third round, from 0 to 18, restarts the capture between start and stop, so a second
    // build is queued while the first may still be waiting or opening.
    if (i % 3 == 0) f->modificarAjustes([i](auto& a) { a["fps"] = V::numero(10 + i); });
    f->detener();
    // Checked in every round without polling: a build left over from the round must not open a
    // stream after the stop.
    EXPECT_EQ(camaras.backend->flujosVivos(), 0);
  }
  f->iniciar();
  ASSERT_TRUE(esperarQue([&] { return f->fotogramas() > 0; }));
  EXPECT_EQ(camaras.backend->flujosVivos(), 1);
  EXPECT_EQ(camaras.backend->maximoFlujosVivos(), 1) << "a rebuild never ran beside the capture it replaced";
  f->detener();
  const auto n = f->fotogramas();
  EXPECT_EQ(camaras.backend->flujosVivos(), 0);
  EXPECT_EQ(f->fotogramas(), n) << "a stopped source takes no frame";
}

// The device's sound comes from the sound server's input on the same bus;
// the engine hears of it once the capture knows, which is after iniciar().
TEST(FuenteDispositivoVideo, AudioDelMismoAparato) {
  auto servidor = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(servidor) << servidor.error();
  // The input's bus path begins with the first camera's path and parts from the second's at "0:2",
  // so only "usb-1" has sound to find.
  const auto carga = (*servidor)->pactl({"load-module", "module-remap-source", "master=voz", "source_name=microfono_camara",
                                         "source_properties=device.bus_path=pci-0000:00:14.0-usb-0:1:1.2"});
  ASSERT_TRUE(carga) << carga.error() << (*servidor)->registro();
  pruebas::CamarasDePrueba camaras;
  camaras.backend->establecerDispositivos(
      {pruebas::camaraFalsa("usb-1", "Con audio", {{kNV12, 64, 48, {}}}, "pci-0000:00:14.0-usb-0:1:1"),
       pruebas::camaraFalsa("usb-2", "Sin audio", {{kNV12, 64, 48, {}}}, "pci-0000:00:14.0-usb-0:2:1")});
  struct Caso {
    const char* dispositivo;
    bool activar;
    bool audio;
  };
  // The cases are a matching input that is allowed, the same input switched off by the setting,
  // and a camera with no input of its own.
  for (const auto& c : {Caso{"usb-1", true, true}, Caso{"usb-1", false, false}, Caso{"usb-2", true, false}}) {
    SCOPED_TRACE(std::string(c.dispositivo) + (c.activar ? " con" : " sin"));
    auto f = crear({{"dispositivo", V::texto(c.dispositivo)}, {"activar_audio", V::booleano(c.activar)}});
    // Atomic because announcements come from the session queue and blocks from the audio thread
    // while the test reads both.
    std::atomic<int> anuncios{0};
    std::atomic<int> bloques{0};
    f->establecerAlCambiarAudio([&] { ++anuncios; });
    f->establecerAlAudio([&](const BloqueAudio&) { ++bloques; });
    f->iniciar();
    ASSERT_TRUE(esperarQue([&] { return f->capturando(); }));
    if (c.audio) {
      ASSERT_TRUE(esperarQue([&] { return f->tieneAudio() && bloques > 0; }));
      EXPECT_EQ(anuncios, 1);
    } else {
      EXPECT_FALSE(f->tieneAudio());
      EXPECT_EQ(anuncios, 0);
    }
    // The listeners refer to counters that are destroyed before the source, so the capture has to
    // end inside the loop body.
    f->detener();
    EXPECT_FALSE(f->tieneAudio());
    // With sound there are two announcements, one when it appears and one when the stop takes it
    // away; without sound there are none.
    EXPECT_EQ(anuncios, c.audio ? 2 : 0);
  }
}

}  // namespace
}  // namespace travia
