// A media file played by the engine and recorded: its picture and its sound
// reach the file together.
#include <gtest/gtest.h>

#include <chrono>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Enumeracion.h"
#include "sources/CatalogoFuentes.h"
#include "sources/content/FuenteMultimedia.h"
#include "testing/engine/EntornoMotor.h"
#include "testing/player/MediosReproductorPrueba.h"
#include "testing/recording/Destellos.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using pruebas::EntornoMotor;

TEST(GrabacionMultimedia, DestellosYPitidosDeUnClipLleganJuntosAlArchivo) {
  pruebas::CarpetaTemporal tmp("travia-grabacion-multimedia");
  // White in odd seconds, black in even ones, a 50 ms 1 kHz burst at each flip.
  auto clip = pruebas::generarMedio(
      tmp.ruta(), "destellos.mp4",
      {"-f", "lavfi", "-i", "color=c=black:size=160x90:rate=30:duration=6,geq=lum='if(mod(floor(T),2),235,16)':cb=128:cr=128",
       "-f", "lavfi", "-i",
       "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)|if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=48000:d=6",
       "-c:v", "libx264", "-g", "30", "-c:a", "aac", "-b:a", "192k"});
  ASSERT_TRUE(clip.has_value()) << clip.error();

  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.video.horizontal = {160, 90, 30};
  perfil.salida.carpetaGrabacion = (tmp.ruta() / "grabaciones").string();
  perfil.salida.formatoGrabacion = FormatoGrabacionVivo::mp4;
  perfil.salida.lienzoGrabacion = Orientacion::horizontal;
  perfil.salida.intervaloClaveSegundos = 1.0;
  e.escribirPerfil(perfil);
  Coleccion c;
  c.nombre = "Prueba";
  DefinicionFuente medio{.tipo = std::string(CatalogoFuentes::multimedia), .nombre = "Clip"};
  medio.ajustes["archivo"] = ValorAjuste::texto(clip->string());
  // The last picture stays after the end: a cleared canvas would read as a flip.
  medio.ajustes["limpiar_al_terminar"] = ValorAjuste::booleano(false);
  DefinicionEscena h{.nombre = "Escena", .lienzo = Orientacion::horizontal};
  h.elementos.push_back({.fuente = medio.id});
  DefinicionEscena v{.nombre = "Escena vertical", .lienzo = Orientacion::vertical};
  c.escenaActual[std::string(textoDe(Orientacion::horizontal))] = h.id;
  c.escenaActual[std::string(textoDe(Orientacion::vertical))] = v.id;
  c.fuentes = {medio};
  c.escenas = {h, v};
  e.escribirColeccion(c);

  std::shared_ptr<FuenteMultimedia> fuente;
  DependenciasMotor d;
  d.fabrica = [&fuente](std::string_view tipo, const DiccionarioAjustes& ajustes) {
    auto f = CatalogoFuentes::crearFuente(tipo, ajustes);
    if (auto m = std::dynamic_pointer_cast<FuenteMultimedia>(f)) fuente = m;
    return f;
  };
  auto motor = e.arrancar(std::move(d));
  auto control = ControlVivo::crear(motor, [](const std::vector<fs::path>&) { return true; });
  control->iniciarGrabacion();
  ASSERT_TRUE(motor->grabando());
  ASSERT_TRUE(fuente);
  // The clip plays to its end, and the last burst, which the mixer hands on
  // a tenth of a second late, reaches the file before it is closed.
  ASSERT_TRUE(e.cola->esperarHasta([&] { return fuente->estadoReproduccion() == EstadoReproduccionCaptura::terminado; },
                                   20));
  const auto fin = std::chrono::steady_clock::now();
  e.cola->esperarHasta([&] { return std::chrono::steady_clock::now() - fin > std::chrono::milliseconds(500); }, 5);
  const auto archivos = control->archivosGrabados();
  ASSERT_EQ(archivos.size(), 1u);
  EXPECT_TRUE(control->detenerTodo().empty());
  std::int64_t tardias = 0;
  for (const auto& canal : motor->canalesVisibles()) tardias += canal->muestrasTardias() + canal->muestrasDescartadas();
  pruebas::comprobarSincronia(archivos[0], 1.0 / 30 + 0.005, 3, tardias > 0);
}

}  // namespace
}  // namespace travia
