/*
 * Checks the capture permissions' raw names, their state on a machine without services and the
 * exact wording of their warnings. The state tests replace the environment for their duration,
 * while the wording test also reads the English language file to make sure that each text has an
 * entry there.
 */
#include "sources/PermisosCaptura.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

// Raw names are matched with their case: "camara" gives a value, "Camara" gives none.
TEST(PermisosCaptura, ValoresCrudos) {
  EXPECT_EQ(desdeTexto<PermisoCaptura>("camara"), PermisoCaptura::camara);
  EXPECT_EQ(desdeTexto<PermisoCaptura>("Camara"), std::nullopt);
  EXPECT_EQ(textoDe(PermisoCaptura::microfono), "microfono");
  EXPECT_EQ(desdeTexto<EstadoPermisoCaptura>("sinDecidir"), EstadoPermisoCaptura::sinDecidir);
  EXPECT_EQ(textoDe(EstadoPermisoCaptura::denegado), "denegado");
}

TEST(PermisosCaptura, DenegadosEnUnEntornoSinServicios) {
  // No DISPLAY at all, and a sound server address where nothing listens.
  pruebas::EntornoPrueba entorno{{"PULSE_SERVER", "unix:/no/existe/pulse.sock"}, {"HOME", "/tmp"}};
  // The camera is left out because its check looks at the machine's devices, which the replaced
  // environment does not control.
  for (const PermisoCaptura p : {PermisoCaptura::pantalla, PermisoCaptura::microfono}) {
    SCOPED_TRACE(textoDe(p));
    EXPECT_EQ(PermisosCaptura::estado(p), EstadoPermisoCaptura::denegado);
    EXPECT_FALSE(PermisosCaptura::solicitar(p)) << "asking returns the state at once";
  }
  // These two rules hold whatever the machine offers, so the camera is included here.
  for (const PermisoCaptura p : todosLosCasos<PermisoCaptura>()) {
    EXPECT_NE(PermisosCaptura::estado(p), EstadoPermisoCaptura::sinDecidir);
    EXPECT_FALSE(PermisosCaptura::abrirAjustes(p)) << "no settings page to open";
  }
}

TEST(PermisosCaptura, AvisosConElRemedioDeEsteSistema) {
  // The expected sentences are the Spanish ones with both placeholders filled in, so a change in
  // the name, the purpose or the template shows up here.
  EXPECT_EQ(PermisosCaptura::aviso(PermisoCaptura::microfono),
            "Falta el permiso de Micrófono para usar el micrófono o la interfaz de audio. Comprueba que PulseAudio o "
            "PipeWire está en marcha y vuelve a intentarlo.");
  EXPECT_EQ(PermisosCaptura::aviso(PermisoCaptura::camara),
            "Falta el permiso de Cámara para usar la cámara o la tarjeta de captura. Añade tu usuario al grupo "
            "«video» (sudo usermod -aG video $USER), vuelve a iniciar sesión y vuelve a intentarlo.");
  EXPECT_EQ(PermisosCaptura::aviso(PermisoCaptura::pantalla),
            "Falta el permiso de Grabación de pantalla y audio del sistema para capturar la pantalla, ventanas o el "
            "audio de las aplicaciones. Inicia una sesión X11 (o XWayland) con las extensiones MIT-SHM y Composite y "
            "vuelve a abrir la app.");

  // Read from the source tree, so the test sees the language file as it stands there.
  std::ifstream archivo(pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json");
  const auto tabla = nlohmann::json::parse(archivo);
  // These are the lookup keys, with {0} and {1} still in place; they must match the literals in
  // PermisosCaptura.cpp character for character, because a changed letter makes a different key.
  for (const char* texto :
       {"Grabación de pantalla y audio del sistema", "Cámara", "Micrófono",
        "capturar la pantalla, ventanas o el audio de las aplicaciones", "usar la cámara o la tarjeta de captura",
        "usar el micrófono o la interfaz de audio",
        "Falta el permiso de {0} para {1}. Inicia una sesión X11 (o XWayland) con las extensiones MIT-SHM y Composite "
        "y vuelve a abrir la app.",
        "Falta el permiso de {0} para {1}. Añade tu usuario al grupo «video» (sudo usermod -aG video $USER), vuelve a "
        "iniciar sesión y vuelve a intentarlo.",
        "Falta el permiso de {0} para {1}. Comprueba que PulseAudio o PipeWire está en marcha y vuelve a "
        "intentarlo."}) {
    EXPECT_TRUE(tabla.contains(texto)) << texto;
  }
}

}  // namespace
}  // namespace travia
