/*
 * Checks the encoder settings behind the recording qualities, then records a real clip with a
 * split and reads the files back. The clip is 150 frames at 30 fps with matching audio, fed on a
 * clock that starts at 1000 s. The files are then checked for their key frames, length, frame
 * count and sync.
 */
#include "output/recording/GrabadorIndependiente.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/recording/CalidadGrabacion.h"
#include "testing/recording/Destellos.h"
#include "testing/recording/PaquetesPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;

TEST(CalidadGrabacion, AjustesDeCadaCalidad) {
  // Matching the stream needs no encoder of its own, so this quality gives no settings.
  EXPECT_FALSE(ajustesVideo(CalidadGrabacion::igualTransmision, {1920, 1080, 30}));
  auto alta = ajustesVideo(CalidadGrabacion::alta, {1920, 1080, 30});
  ASSERT_TRUE(alta);
  AjustesCodificadorVideo esperado;
  esperado.ancho = 1920;
  esperado.alto = 1080;
  esperado.fps = 30;
  esperado.controlTasa = ControlTasaVideo::crf;
  esperado.calidad = 70;
  esperado.bitrateKbps = 6000;
  esperado.intervaloClaveSegundos = 2.0;
  esperado.perfil = PerfilH264::high;
  esperado.fotogramasB = true;
  esperado.tiempoReal = true;
  esperado.prioridadVelocidad = false;
  EXPECT_EQ(*alta, esperado);
  EXPECT_FALSE(alta->bitrateMaximoKbps);
  EXPECT_EQ(ajustesVideo(CalidadGrabacion::indistinguible, {1080, 1920, 60})->calidad, 85);
  EXPECT_FALSE(desdeTexto<CalidadGrabacion>("alta calidad, tamaño de archivo medio"));
}

TEST(GrabadorIndependiente, DivideEnUnaClavePedidaYSoloAceptaEntreEmpezarYTerminar) {
  auto carpeta = pruebas::carpetaTemporal("grabador-independiente");
  AjustesGrabador a;
  a.carpeta = carpeta;
  a.formato = FormatoGrabacion::mp4;
  auto video = ajustesVideo(CalidadGrabacion::alta, {320, 240, 30});
  auto g = GrabadorIndependiente::crear(*video, 160, a);
  ASSERT_TRUE(g) << g.error();
  auto& grabador = **g;

  const double origen = 1000.0;
  auto emitir = [&](int desde, int hasta) {
    for (int k = desde; k < hasta; ++k) {
      grabador.recibirVideo(pruebas::fotogramaDestello(320, 240, k, 30), origen + k / 30.0);
      grabador.codificadorVideo->vaciar();
    }
  };
  std::int64_t muestra = 0;
  // Feeds audio up to the end of a frame, at 1600 samples per frame. The counter carries over
  // between calls: the first stops at 2048 samples, past 1600, and the second at 4096, past 3200.
  auto audioHasta = [&](int cuadro) {
    for (; muestra < cuadro * 1600; muestra += 1024) grabador.recibirAudio(pruebas::bloqueDestello(muestra, origen));
  };
  emitir(0, 5);  // before empezar: dropped
  grabador.empezar(origen);
  for (int k = 0; k < 150; ++k) {
    if (k == 40) grabador.dividirAhora();  // 1.33 s, before the 2 s key grid
    grabador.recibirVideo(pruebas::fotogramaDestello(320, 240, k, 30), origen + k / 30.0);
    audioHasta(k + 1);
    grabador.codificadorVideo->vaciar();
  }
  auto archivos = grabador.terminar();
  emitir(150, 155);  // after terminar: dropped

  ASSERT_EQ(archivos.size(), 2u);
  long total = 0;
  for (const auto& archivo : archivos) {
    SCOPED_TRACE(archivo.filename().string());
    auto s = pruebas::sondear(archivo);
    total += s.video.fotogramasLeidos;
    // Times count from each file's own first key frame, so the second file's audio must start at 0
    // as well.
    EXPECT_NEAR(s.audio.inicio, 0, 1e-6);
    auto leidos = pruebas::leerPaquetes(archivo);
    auto primero = std::ranges::find(leidos.paquetes, Paquete::Tipo::video, &Paquete::tipo);
    ASSERT_NE(primero, leidos.paquetes.end());
    EXPECT_TRUE(primero->clave);
  }
  // The request at frame 40 must cut by frame 48; waiting for the regular key at 2 s would give a
  // file of 60 frames.
  EXPECT_LT(pruebas::sondear(archivos[0]).video.duracion, 1.6) << "la clave pedida llega antes que la de la rejilla";
  const auto descartados = grabador.codificadorVideo->estadisticas().fotogramasDescartados;
  // Each of the 150 frames is either in one of the files or counted as dropped, so the split may
  // neither lose nor repeat one. Frames let in before empezar would show as a surplus.
  EXPECT_EQ(total, 150 - descartados - grabador.grabador->paquetesDescartados.load());
  // The second file is the one to test for drift, with one frame plus 5 ms allowed, about 38 ms.
  pruebas::comprobarSincronia(archivos[1], 1.0 / 30 + 0.005, 2);
}

}  // namespace
}  // namespace travia
