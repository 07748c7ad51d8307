#include "platform/access/AccesoCaptura.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

// Runs only inside the child the helper below starts: the check as "nobody" sees the folder it is given.
TEST(AccesoCapturaHijo, ComoOtroUsuario) {
  const char* carpeta = std::getenv("TRAVIA_ACCESO_CARPETA");
  if (!carpeta) GTEST_SKIP() << "solo dentro del proceso que comprueba como otro usuario";
  // Entered while still root: the folders above it (a private TMPDIR, 0700) need not let "nobody" through as
  // /dev's do, and what is checked is the folder and its nodes.
  if (::chdir(carpeta) != 0) std::_Exit(4);
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
  std::printf("\nacceso: %d\n", accesoCamaras(".") ? 1 : 0);
  std::fflush(stdout);
}

// The check as seen by an ordinary user, whatever user runs the tests. root opens anything, so a child of its
// own (this executable again, not a death test: that child runs the test from its start and would leave a
// folder of its own behind) becomes "nobody" and checks the same folder.
bool accesoCamarasComoUsuario(const std::filesystem::path& carpeta) {
  if (::geteuid() != 0) return accesoCamaras(carpeta);
  pruebas::OpcionesProceso o;
  o.argumentos = {std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=AccesoCapturaHijo.ComoOtroUsuario"};
  o.entorno = {{"TRAVIA_ACCESO_CARPETA", carpeta.string()}};
  const auto hijo = pruebas::ejecutarProceso(o, 30s);
  EXPECT_TRUE(hijo) << hijo.error();
  if (!hijo) return false;
  EXPECT_EQ(hijo->codigo, 0) << hijo->salida;
  return hijo->salida.find("\nacceso: 1\n") != std::string::npos;
}

TEST(AccesoCaptura, NodosDeVideo) {
  pruebas::CarpetaTemporal carpeta("acceso-video");
  std::filesystem::permissions(carpeta.ruta(), std::filesystem::perms::all);  // reachable by "nobody"
  const auto nodo = [&](const char* nombre, std::filesystem::perms permisos) {
    const auto ruta = carpeta.ruta() / nombre;
    std::ofstream(ruta) << "";
    std::filesystem::permissions(ruta, permisos);
  };
  using P = std::filesystem::perms;

  EXPECT_TRUE(accesoCamarasComoUsuario(carpeta.ruta())) << "no camera is no refusal";
  EXPECT_TRUE(accesoCamaras(carpeta.ruta() / "no-existe"));

  nodo("video0", P::none);
  nodo("otra-cosa", P::none);
  EXPECT_FALSE(accesoCamarasComoUsuario(carpeta.ruta())) << "the only node refuses this user";

  nodo("video1", P::owner_all | P::group_all | P::others_read | P::others_write);
  EXPECT_TRUE(accesoCamarasComoUsuario(carpeta.ruta())) << "one node that opens is enough";
}

TEST(AccesoCaptura, ServidorDeSonido) {
  EXPECT_FALSE(accesoServidorSonido("unix:/no/existe/pulse.sock"));
  const auto inicio = std::chrono::steady_clock::now();
  // A documentation address no packet reaches: only the limit ends the wait.
  EXPECT_FALSE(accesoServidorSonido("tcp:192.0.2.1:4713", 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s) << "the limit bounds the wait";

  pruebas::CarpetaTemporal carpeta("acceso-pulse");
  std::filesystem::create_directories(carpeta.ruta() / "run");
  std::filesystem::create_directories(carpeta.ruta() / "home");
  const auto socket = carpeta.ruta() / "pulse.sock";
  std::ofstream(carpeta.ruta() / "ci.pa")
      << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n";
  pruebas::OpcionesProceso opciones;
  opciones.argumentos = {"pulseaudio",
                         "--daemonize=no",
                         "--exit-idle-time=-1",
                         "--disallow-exit",
                         "--use-pid-file=no",
                         "-n",
                         "-F",
                         (carpeta.ruta() / "ci.pa").string()};
  opciones.entorno = {{"XDG_RUNTIME_DIR", (carpeta.ruta() / "run").string()},
                      {"HOME", (carpeta.ruta() / "home").string()}};
  opciones.salida = carpeta.ruta() / "pulse.log";
  auto servidor = pruebas::ProcesoHijo::lanzar(opciones);
  ASSERT_TRUE(servidor) << servidor.error();
  bool responde = false;
  // A server that has ended ends the wait too.
  pruebas::esperarQue(
      [&] {
        responde = accesoServidorSonido("unix:" + socket.string(), 500ms);
        return responde || servidor->esperar(0ms).has_value();
      },
      15s);
  EXPECT_TRUE(responde) << pruebas::leerArchivo(carpeta.ruta() / "pulse.log");
}

}  // namespace
}  // namespace travia::plataforma
