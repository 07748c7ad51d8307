// Compiled into every test executable (like ContratosEstrictos.cpp): the test process and every program it
// starts keep what they write for themselves in one folder of the process's own, removed when it ends. Left
// to the user's environment, Qt makes $TMPDIR/runtime-<user>, each sound client a pulse-* folder beside it
// with a link to it and a cookie in ~/.config/pulse, and the software renderer its shader cache in ~/.cache;
// none of them ever removes what it made.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/env/Entorno.h"

namespace {

namespace fs = std::filesystem;
using travia::plataforma::Entorno;

// Names the folder for the children this executable starts of itself (a death test, a check as another
// user): they share their parent's, which removes it.
constexpr const char* kMarca = "TRAVIA_PRUEBAS_CARPETA";

// The base-directory variables, set and not merely left to follow HOME: a library that finds one unset may
// look up the user's home in the password database instead (the software renderer's shader cache does).
constexpr std::pair<const char*, const char*> kCarpetasUsuario[] = {{"XDG_CONFIG_HOME", ".config"},
                                                                    {"XDG_DATA_HOME", ".local/share"},
                                                                    {"XDG_CACHE_HOME", ".cache"},
                                                                    {"XDG_STATE_HOME", ".local/state"}};

// Both the real environment, which libraries and children read, and the snapshot our own code reads.
void fijar(const char* nombre, const std::string& valor) {
  ::setenv(nombre, valor.c_str(), 1);
  auto mapa = Entorno::instantanea();
  mapa[nombre] = valor;
  Entorno::reemplazar(std::move(mapa));
}

// Thread: made before main, before any thread exists; removed at exit.
class CarpetaPropia {
 public:
  CarpetaPropia() {
    if (const char* heredada = ::getenv(kMarca)) {
      std::error_code ec;
      if (fs::is_directory(heredada, ec)) return;
    }
    std::error_code ec;
    std::string plantilla = (fs::temp_directory_path(ec) / "travia-pruebas-XXXXXX").string();
    if (ec || ::mkdtemp(plantilla.data()) == nullptr) return;
    raiz_ = plantilla;
    creador_ = ::getpid();
    const fs::path tiempo = raiz_ / "run";  // Qt and PulseAudio accept only a folder of the user's, 0700
    const fs::path casa = raiz_ / "home";
    fs::create_directory(tiempo, ec);
    ::chmod(tiempo.c_str(), 0700);
    fs::create_directory(casa, ec);
    // A client that finds no server must not start one of its own, which would outlive the folder.
    const fs::path clienteSonido = raiz_ / "client.conf";
    std::ofstream(clienteSonido) << "autospawn = no\n";
    fijar(kMarca, raiz_.string());
    fijar("XDG_RUNTIME_DIR", tiempo.string());
    fijar("HOME", casa.string());
    for (const auto& [nombre, relativa] : kCarpetasUsuario) fijar(nombre, (casa / relativa).string());
    fijar("PULSE_CLIENTCONFIG", clienteSonido.string());
  }
  ~CarpetaPropia() {
    if (raiz_.empty() || ::getpid() != creador_) return;
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }
  CarpetaPropia(const CarpetaPropia&) = delete;
  CarpetaPropia& operator=(const CarpetaPropia&) = delete;

 private:
  fs::path raiz_;
  pid_t creador_ = -1;
};

const CarpetaPropia kCarpetaPropia;

}  // namespace
