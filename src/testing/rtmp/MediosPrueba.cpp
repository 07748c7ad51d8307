/*
 * Makes an H.264 and AAC clip with ffmpeg, keeps it on disk, and plays its packets into a
 * SalidaCodificada at a chosen pace. generar reuses or creates the file under a lock, and leer
 * loads it, checks the video framing and puts the packets in decode order. The two delivery
 * functions then send them by a steady clock, once or in an endless loop.
 */
#include "testing/rtmp/MediosPrueba.h"

#include <stdexcept>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/recording/PaquetesPrueba.h"


namespace travia::pruebas {

std::expected<MediosPrueba, std::string> MediosPrueba::generar(const std::filesystem::path& carpeta, double segundos,
                                                              int ancho, int alto, int fps, int kbps) {
  const auto archivo = carpeta / fmt::format("medios-{}x{}-{}-{}.mp4", ancho, alto, fps, kbps);
  std::filesystem::create_directories(carpeta);
  // Tests in other processes may want the same clip at the same moment: one
  // makes it while the others wait on the lock, then all read the same file.
  const int candado = ::open((carpeta / ".generando").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (candado < 0) return std::unexpected("no se pudo crear el candado de " + carpeta.string());
  // Closing the descriptor releases the lock, on each return path below.
  struct Soltar {
    int fd;
    ~Soltar() { ::close(fd); }
  } soltar{candado};
  ::flock(candado, LOCK_EX);
  // Checked only with the lock held, so a process that waited finds the clip the other one made.
  if (!std::filesystem::exists(archivo)) {
    // It sits in the same folder as the clip, so the rename puts the whole file in place in one
    // step.
    const auto temporal = archivo.string() + fmt::format(".{}.tmp", ::getpid());
    OpcionesProceso o;
    // The fixed GOP gives a key frame every two seconds, at 30 fps every 60 frames. The format is
    // named because the ".tmp" ending tells ffmpeg nothing.
    o.argumentos = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                    fmt::format("testsrc2=size={}x{}:rate={}", ancho, alto, fps), "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", fmt::format("{}", segundos),
                    "-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", std::to_string(2 * fps),
                    "-keyint_min", std::to_string(2 * fps), "-sc_threshold", "0", "-b:v", fmt::format("{}k", kbps),
                    "-maxrate", fmt::format("{}k", kbps), "-bufsize", fmt::format("{}k", kbps * 2),
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-f", "mp4", "-y", temporal};
    auto r = ejecutarProceso(std::move(o), std::chrono::minutes(5));
    // A run killed halfway leaves only its temporary file, never a clip that later runs would take as whole.
    std::error_code error;
    if (!r || r->codigo != 0) {
      std::filesystem::remove(temporal, error);
      return std::unexpected("ffmpeg no generó " + archivo.string());
    }
    std::filesystem::rename(temporal, archivo, error);
    if (error) return std::unexpected("no se pudo guardar " + archivo.string() + ": " + error.message());
  }
  return leer(archivo, kbps);
}

std::expected<MediosPrueba, std::string> MediosPrueba::leer(const std::filesystem::path& archivo, int kbps) {
  PaquetesPrueba leidos;
  try {
    leidos = leerPaquetesTalCual(archivo);
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
  if (leidos.video.ancho <= 0 || leidos.audio.frecuencia <= 0) return std::unexpected("faltan vídeo o audio");
  MediosPrueba m;
  m.video = std::move(leidos.video);
  // The requested bitrate replaces whatever the reader took from the file.
  m.video.bitrateKbps = kbps;
  m.audio = std::move(leidos.audio);
  m.paquetes = std::move(leidos.paquetes);
  if (m.paquetes.empty()) return std::unexpected("sin paquetes");
  // Every access unit must be whole length-prefixed NAL units, or the test would blame the client.
  for (const auto& q : m.paquetes) {
    if (q.tipo != Paquete::Tipo::video) continue;
    std::size_t i = 0;
    // Each unit is a 4-byte big-endian length and that many bytes, and the walk must land exactly
    // on the end. A length of 5 moves i from 0 to 9, so a packet of 9 bytes passes and one of 8 or
    // 10 fails.
    while (i + 4 <= q.datos.size()) {
      const std::size_t n = (std::size_t{q.datos[i]} << 24) | (std::size_t{q.datos[i + 1]} << 16) |
                            (std::size_t{q.datos[i + 2]} << 8) | q.datos[i + 3];
      i += 4 + n;
    }
    if (i != q.datos.size()) return std::unexpected(fmt::format("{}: unidad H.264 mal formada en {}", archivo.string(), q.dts));
  }
  // B-frames make the first decode times negative; a session's origin is the first one.
  double minimo = 0;
  // Starting from 0 means only negative times cause a shift: a first dts of -0.5 moves everything
  // up by 0.5, while a clip that starts later keeps its offset. Both times move together, so the
  // distance from decoding to display stays.
  for (const auto& q : m.paquetes) minimo = std::min(minimo, q.dts);
  for (auto& q : m.paquetes) {
    q.dts -= minimo;
    q.pts -= minimo;
  }
  // Stable, so packets with equal decode times keep their file order.
  std::stable_sort(m.paquetes.begin(), m.paquetes.end(), [](const Paquete& a, const Paquete& b) { return a.dts < b.dts; });
  return m;
}

// Returns how many packets were sent, which is fewer than the clip holds when parar cuts it short.
// An empty parar is allowed here.
std::size_t entregarAlRitmo(SalidaCodificada& salida, const MediosPrueba& medios, double velocidad,
                            const std::function<bool()>& parar, bool empezar) {
  if (empezar) salida.empezar(medios.video, medios.audio);
  const auto inicio = std::chrono::steady_clock::now();
  std::size_t n = 0;
  for (const auto& q : medios.paquetes) {
    if (parar && parar()) break;
    // At speed 2 a packet with dts 3 goes out 1.5 s after the start; zero or less sends without
    // pauses. Deadlines count from the start, so time spent in enviar does not add up as drift.
    if (velocidad > 0) {
      std::this_thread::sleep_until(inicio + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(q.dts / velocidad)));
    }
    salida.enviar(q);
    ++n;
  }
  return n;
}

// Does not call empezar on the output, and parar must hold a function, since it is called before
// each packet without a check.
void entregarSinFin(SalidaCodificada& salida, const MediosPrueba& medios, const std::function<bool()>& parar) {
  // A round lasts until the frame after its last one.
  double duracion = 0;
  for (const auto& q : medios.paquetes) duracion = std::max(duracion, q.dts);
  // At 30 fps a last dts of 4.4 gives a round of about 4.433 s, so the next round's first packet
  // does not share its time. The inner max keeps an fps of 0 from dividing by zero.
  duracion += 1.0 / std::max(1.0, static_cast<double>(medios.video.fps));
  const auto inicio = std::chrono::steady_clock::now();
  for (double desfase = 0;; desfase += duracion) {
    // Copied on purpose: the shift by desfase must not reach the clip, which each round reads
    // again.
    for (auto q : medios.paquetes) {
      if (parar()) return;
      q.dts += desfase;
      q.pts += desfase;
      std::this_thread::sleep_until(inicio + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(q.dts)));
      salida.enviar(q);
    }
  }
}

const MediosPrueba& MediosPrueba::clipComun() {
  // Built on the first call, with concurrent callers waiting for it. If it throws, the static
  // stays uninitialised and the next call tries again.
  static const MediosPrueba m = [] {
    auto r = generar(carpetaBuild() / "pruebas-medios", 4.5, 640, 360, 30, 1500);
    if (!r) throw std::runtime_error(r.error());
    return *r;
  }();
  return m;
}

}  // namespace travia::pruebas
