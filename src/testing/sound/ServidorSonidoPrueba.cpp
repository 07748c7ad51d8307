/*
 * Sets up a private sound daemon, feeds its voice input with a tone and measures tones in recorded
 * samples. Startup writes a configuration script into a temporary folder, launches the daemon on
 * it and polls until it answers. Only then does it open the voice pipe, start the feeding thread
 * and publish the server's address in the environment snapshot. The destructor undoes this in
 * reverse: feeder, environment, daemon.
 */
#include "testing/sound/ServidorSonidoPrueba.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "platform/clock/RelojHost.h"

namespace travia::pruebas {

namespace fs = std::filesystem;

// Each early return destroys the half-built object, whose destructor stops whatever had already
// been started.
std::expected<std::unique_ptr<ServidorSonidoPrueba>, std::string> ServidorSonidoPrueba::iniciar() {
  std::unique_ptr<ServidorSonidoPrueba> s(new ServidorSonidoPrueba());
  const fs::path raiz = s->carpeta_.ruta();
  fs::create_directories(raiz / "run");
  fs::create_directories(raiz / "home");
  ::chmod((raiz / "run").c_str(), 0700);
  s->direccion_ = "unix:" + (raiz / "pulse.sock").string();
  s->tubo_ = raiz / "tubo";
  {
    // The braces matter: the stream is flushed and closed before the daemon is launched to read
    // the script.
    std::ofstream pa(raiz / "ci.pa");
    pa << fmt::format("load-module module-native-protocol-unix auth-anonymous=1 socket={}\n",
                      (raiz / "pulse.sock").string())
       << "load-module module-null-sink sink_name=prueba rate=48000 channels=2 "
          "sink_properties=device.description=Prueba\n"
       << "load-module module-null-sink sink_name=monitoreo rate=48000 channels=2 "
          "sink_properties=device.description=Monitoreo\n"
       << "load-module module-sine-source source_name=seno rate=48000 frequency=440\n"
       << fmt::format("load-module module-pipe-source source_name=tubo file={} format=s16le rate=44100 channels=4 "
                      "source_properties=device.description=Tubo\n",
                      s->tubo_.string())
       << fmt::format("load-module module-pipe-source source_name=voz file={} format=s16le rate=48000 channels=1 "
                      "source_properties=device.description=Voz\n",
                      (raiz / "voz").string())
       << "set-default-sink prueba\n"
       << "set-default-source voz\n";
  }
  OpcionesProceso opciones;
  // Real-time threads where the system allows them, as a desktop's daemon has:
  // without, a busy machine holds the pipe inputs back and the stream that
  // reads them sees the device lose its pace. No CPU limit then, which would
  // otherwise end a real-time daemon that a busy machine makes look slow.
  opciones.argumentos = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                         "--use-pid-file=no", "--high-priority=yes", "--realtime=yes", "--no-cpu-limit=yes",
                         "-n", "-F", (raiz / "ci.pa").string(),
                         "--log-target=file:" + (raiz / "pulse.log").string()};
  // Its own runtime and home folders keep the daemon away from the user's PulseAudio files, and
  // the variables removed next would point it at the session's server or bus.
  opciones.entorno = {{"XDG_RUNTIME_DIR", (raiz / "run").string()}, {"HOME", (raiz / "home").string()}};
  opciones.quitarEntorno = {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"};
  opciones.salida = raiz / "pulse.out";
  auto proceso = ProcesoHijo::lanzar(opciones);
  if (!proceso) return std::unexpected("pulseaudio: " + proceso.error());
  s->proceso_.emplace(std::move(*proceso));

  // Ready means that "pactl info" succeeds. The loop gives up after 10 seconds, or sooner when the
  // process has ended, and hands back the log as the reason.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s->pactl({"info"})) {
    if (std::chrono::steady_clock::now() > limite || s->proceso_->esperar(std::chrono::milliseconds(0)))
      return std::unexpected("pulseaudio did not answer: " + s->registro());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Non-blocking: while nobody records, the server stops reading and pieces
  // are dropped as a device would drop them.
  const int fd = ::open((raiz / "voz").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // A non-blocking open for writing fails on a pipe nobody reads, so this step has to come after
  // the daemon has loaded its pipe source.
  if (fd < 0) return std::unexpected("the voice pipe did not open");
  // The thread takes the descriptor over and closes it when it ends.
  s->voz_ = std::jthread([fd](std::stop_token parar) {
    ritmoDeDispositivo();
    // 480 samples at 48 kHz are 10 ms.
    std::vector<std::int16_t> trozo(480);
    // Counts samples across pieces to keep the phase continuous. A piece holds 4.4 cycles of 440
    // Hz, so starting each one from zero would put a jump in the tone every 10 ms.
    std::int64_t n = 0;
    auto siguiente = plataforma::ahoraNs();
    while (!parar.stop_requested()) {
      for (auto& v : trozo)
        v = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n++) / 48000));
      // EAGAIN means the pipe is full, and the piece is dropped. At 960 bytes it is below
      // PIPE_BUF, so it is written whole or not at all, and samples never get split. Other errors
      // end the feeder.
      if (::write(fd, trozo.data(), trozo.size() * sizeof(std::int16_t)) < 0 && errno != EAGAIN) break;
      // The next deadline is 10 ms (in nanoseconds) after the previous one, not after now, so a
      // late wake-up does not add up to drift.
      siguiente += 10'000'000;
      plataforma::dormirHasta(siguiente);
    }
    ::close(fd);
  });
  auto variables = plataforma::Entorno::instantanea();
  variables["PULSE_SERVER"] = s->direccion_;
  s->entorno_.emplace(std::move(variables));
  return s;
}

// The feeder is joined while the daemon still reads the pipe, because writing to a pipe without
// readers raises SIGPIPE. The environment is restored before the daemon stops, so the snapshot
// does not name a dead server.
ServidorSonidoPrueba::~ServidorSonidoPrueba() {
  if (voz_.joinable()) {
    voz_.request_stop();
    voz_.join();
  }
  entorno_.reset();
  if (proceso_) proceso_->detener();
}

// Names the server explicitly, so it already works during startup, before PULSE_SERVER is set. A
// non-zero exit is an error too, and its output is then not returned.
std::expected<std::string, std::string> ServidorSonidoPrueba::pactl(std::vector<std::string> argumentos) const {
  OpcionesProceso opciones;
  opciones.argumentos = {"pactl", "--server=" + direccion_};
  opciones.argumentos.insert(opciones.argumentos.end(), argumentos.begin(), argumentos.end());
  auto r = ejecutarProceso(std::move(opciones), std::chrono::seconds(10));
  if (!r) return std::unexpected(r.error());
  if (r->codigo != 0) return std::unexpected(fmt::format("pactl exited {}", r->codigo));
  return r->salida;
}

// The result is ignored on purpose: where real-time scheduling is refused, the thread simply keeps
// its normal priority.
void ServidorSonidoPrueba::ritmoDeDispositivo() {
  sched_param prioridad{};
  prioridad.sched_priority = 10;
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &prioridad);
}

std::string ServidorSonidoPrueba::registro() const { return leerArchivo(carpeta_.ruta() / "pulse.log"); }

double potenciaTono(const float* x, std::size_t n, double frecuencia, double fs) {
  // Avoids dividing by zero below.
  if (n == 0) return 0;
  const double w = 2.0 * std::numbers::pi * frecuencia / fs;
  const double k = 2.0 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s0 = static_cast<double>(x[i]) + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude of the signal at that frequency, from the last two states alone. A sine of
  // amplitude A over whole cycles gives A²n²/4, which the scaling below turns into A²/2: 0.5 for A
  // = 1, 0.125 for A = 0.5.
  const double potencia = s1 * s1 + s2 * s2 - k * s1 * s2;
  const double nn = static_cast<double>(n);
  return 2.0 * potencia / (nn * nn);
}

}  // namespace travia::pruebas
