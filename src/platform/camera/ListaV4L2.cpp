/*
 * Finds the video capture nodes in a folder, describes each through libv4l2 ioctls, and puts that
 * listing and the opening of a stream behind the BackendCamara interface. listar orders the nodes,
 * opens them in turn and drops those that cannot both capture and stream; formatos and rangos then
 * walk the driver's nested lists of formats, sizes and rates. Bus and sysfs paths come from udev
 * and /sys instead of the driver. Identifiers are settled last, since duplicates show only in the
 * complete list. The backend keeps nothing but the folder, so each listing asks the drivers again.
 */
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>

#include "platform/camera/BackendV4L2.h"
#include "platform/camera/V4L2Comun.h"

namespace travia::plataforma::v4l2 {

// Failures other than EINTR come back negative with errno still set; the enumeration loops below
// take such a result as the end of the driver's list.
int control(int fd, unsigned long peticion, void* arg) {
  int r = 0;
  do {
    r = v4l2_ioctl(fd, peticion, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// A failed open may be stored as it is: a negative descriptor is not closed.
DescriptorV4L2::~DescriptorV4L2() {
  if (fd >= 0) v4l2_close(fd);
}

FalloCamara falloDesdeErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO: return {ErrorCamara::noEncontrada, std::strerror(error)};
    case ENODEV: return {ErrorCamara::desconectada, std::strerror(error)};
    case EBUSY: return {ErrorCamara::enUso, std::strerror(error)};
    case EACCES:
    case EPERM: return {ErrorCamara::sinPermiso, std::strerror(error)};
    default: return {ErrorCamara::fallo, std::strerror(error)};
  }
}

namespace {

// Sizes offered when a driver gives a span of sizes rather than a list.
constexpr std::array<std::array<int, 2>, 7> kTamanosComunes{
    {{3840, 2160}, {1920, 1080}, {1280, 720}, {960, 540}, {640, 480}, {320, 240}, {160, 120}}};

// V4L2 gives seconds per frame, so the rate is the inverse: 1/30 becomes 30 and 1001/30000 about
// 29.97. A zero numerator gives 0 instead of dividing by zero.
double fpsDe(const v4l2_fract& f) { return f.numerator == 0 ? 0.0 : static_cast<double>(f.denominator) / f.numerator; }

std::vector<RangoFps> rangos(int fd, std::uint32_t codigo, int ancho, int alto) {
  std::vector<RangoFps> r;
  v4l2_frmivalenum iv{};
  iv.pixel_format = codigo;
  iv.width = static_cast<std::uint32_t>(ancho);
  iv.height = static_cast<std::uint32_t>(alto);
  for (iv.index = 0; control(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
    if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      // An unusable fraction is skipped, but the index still advances, so later rates are read.
      if (iv.discrete.numerator == 0 || iv.discrete.denominator == 0) continue;
      const double f = fpsDe(iv.discrete);
      r.push_back({f, f, {iv.discrete.numerator, iv.discrete.denominator}});
    } else {
      if (iv.stepwise.min.numerator == 0 || iv.stepwise.max.numerator == 0) break;
      // The longest interval is the lowest rate, hence max comes first. Intervals from 1/60 to 1/5
      // give 5 and 60, with 1/60, the interval of the fastest rate, kept beside them.
      r.push_back({fpsDe(iv.stepwise.max), fpsDe(iv.stepwise.min),
                   {iv.stepwise.min.numerator, iv.stepwise.min.denominator}});
      break;
    }
  }
  // A driver that lists no rates still streams at its own one.
  if (r.empty()) r.push_back({30, 30, {1, 30}});
  return r;
}

// Three enumerations are nested here: pixel formats, the sizes of each, and through rangos the
// rates of each size. A format without enumerable sizes adds nothing to the list.
std::vector<FormatoCamara> formatos(int fd) {
  std::vector<FormatoCamara> lista;
  v4l2_fmtdesc d{};
  d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (d.index = 0; control(fd, VIDIOC_ENUM_FMT, &d) == 0; ++d.index) {
    if (!codigoCamaraAdmitido(d.pixelformat)) continue;
    v4l2_frmsizeenum t{};
    t.pixel_format = d.pixelformat;
    for (t.index = 0; control(fd, VIDIOC_ENUM_FRAMESIZES, &t) == 0; ++t.index) {
      if (t.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        const int w = static_cast<int>(t.discrete.width), h = static_cast<int>(t.discrete.height);
        lista.push_back({d.pixelformat, w, h, rangos(fd, d.pixelformat, w, h)});
        continue;
      }
      const auto& s = t.stepwise;
      // A size fits when it lies on the driver's grid, counted from the minimum. With heights from
      // 120 to 1080 in steps of 16, 1080 fits (960 is 60 steps) but 720 does not (600 leaves 8).
      // The range tests come first so the unsigned subtraction cannot wrap, and a step of 0 or 1
      // skips the remainder, which would otherwise divide by zero.
      const auto cabe = [&](std::uint32_t v, std::uint32_t mn, std::uint32_t mx, std::uint32_t paso) {
        return v >= mn && v <= mx && (paso <= 1 || (v - mn) % paso == 0);
      };
      for (const auto& [w, h] : kTamanosComunes) {
        if (cabe(static_cast<std::uint32_t>(w), s.min_width, s.max_width, s.step_width) &&
            cabe(static_cast<std::uint32_t>(h), s.min_height, s.max_height, s.step_height))
          lista.push_back({d.pixelformat, w, h, rangos(fd, d.pixelformat, w, h)});
      }
      // A span is described whole by one entry, so there is no further index to ask for.
      break;
    }
  }
  return lista;
}

// udev names its record of a character device by its numbers, such as "c81:0" for major 81, minor
// 0. The 10 cut off is the length of "E:ID_PATH=". A missing file or key gives an empty string.
std::string leerUdevIdPath(dev_t dispositivo) {
  std::ifstream f("/run/udev/data/c" + std::to_string(major(dispositivo)) + ":" + std::to_string(minor(dispositivo)));
  std::string linea;
  while (std::getline(f, linea))
    if (linea.starts_with("E:ID_PATH=")) return linea.substr(10);
  return {};
}

// The device folder below /sys: a USB interface ("1-1:1.0") gives way to the
// device it belongs to ("1-1"), whose other interfaces carry the sound.
std::string carpetaSysfs(const std::string& nodo) {
  std::error_code ec;
  const auto nombre = std::filesystem::path(nodo).filename().string();
  auto ruta = std::filesystem::canonical("/sys/class/video4linux/" + nombre + "/device", ec);
  if (ec) return {};
  const auto ultimo = ruta.filename().string();
  const auto padre = ruta.parent_path().filename().string();
  // A colon alone is not enough, since PCI addresses hold one too: "0000:00:14.0" below
  // "pci0000:00" stays, while "1-1:1.0" below "1-1" moves up.
  if (ultimo.find(':') != std::string::npos && ultimo.starts_with(padre + ":")) ruta = ruta.parent_path();
  auto texto = ruta.string();
  // Four characters go, not five, so the path keeps its leading slash: "/sys/devices/x" becomes
  // "/devices/x".
  if (texto.starts_with("/sys/")) texto.erase(0, 4);
  return texto;
}

// Expects a name that starts with "video", as listar ensures, and skips those five letters.
// "video10" gives 10, so it sorts after "video2", which plain text order would not do. A name with
// no number after the prefix gets a huge value and goes last.
int numeroNodo(const std::string& nombre) {
  int n = 0;
  const auto* inicio = nombre.data() + 5;
  if (std::from_chars(inicio, nombre.data() + nombre.size(), n).ec != std::errc{}) return 1 << 30;
  return n;
}

}  // namespace

std::vector<DispositivoCamara> listar(const std::filesystem::path& carpeta) {
  std::vector<std::string> nodos;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(carpeta, ec)) {
    const auto n = e.path().filename().string();
    // Only device nodes are opened: a stray file named like one is no camera.
    if (n.starts_with("video") && e.is_character_file(ec)) nodos.push_back(n);
  }
  std::ranges::sort(nodos, [](const auto& a, const auto& b) { return numeroNodo(a) < numeroNodo(b); });
  std::vector<DispositivoCamara> lista;
  for (const auto& n : nodos) {
    const auto ruta = (carpeta / n).string();
    // The descriptor's destructor closes the node at the end of each pass, including the early
    // exits by continue.
    DescriptorV4L2 fd(v4l2_open(ruta.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) continue;
    v4l2_capability cap{};
    if (control(fd.fd, VIDIOC_QUERYCAP, &cap) < 0) continue;
    // capabilities covers the whole device and device_caps just this node. Using the narrower set
    // when the driver supplies it keeps out a camera's extra nodes that do not deliver video.
    const auto caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) continue;
    DispositivoCamara d;
    d.nodo = ruta;
    // strnlen stops at the array's end, so a name that fills it without a terminator is not read
    // past.
    d.nombre = std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
    d.id = std::string(reinterpret_cast<const char*>(cap.bus_info),
                       strnlen(reinterpret_cast<const char*>(cap.bus_info), sizeof cap.bus_info));
    struct stat st {};
    if (::stat(ruta.c_str(), &st) == 0) d.rutaBus = leerUdevIdPath(st.st_rdev);
    d.rutaSysfs = carpetaSysfs(ruta);
    d.formatos = formatos(fd.fd);
    lista.push_back(std::move(d));
  }
  // Two nodes on one bus (a card with two inputs) keep apart by their paths.
  std::map<std::string, int> vistos;
  // Counting finishes before any id changes, so both nodes of a pair are renamed, not just the
  // second. If video0 and video2 report the same bus, each ends up with its own node path as id,
  // and so does a node with an empty bus.
  for (const auto& d : lista) ++vistos[d.id];
  for (auto& d : lista)
    if (d.id.empty() || vistos[d.id] > 1) d.id = d.nodo;
  return lista;
}

}  // namespace travia::plataforma::v4l2

namespace travia::plataforma {

namespace {

class BackendV4L2 final : public BackendCamara {
 public:
  explicit BackendV4L2(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {}
  std::vector<DispositivoCamara> dispositivos() override { return v4l2::listar(carpeta_); }
  std::expected<std::unique_ptr<FlujoCamara>, FalloCamara> abrir(const DispositivoCamara& dispositivo,
                                                                 const PeticionCamara& peticion,
                                                                 ManejadoresCamara manejadores) override {
    // The callbacks are moved on, so this object holds no part of the stream it opens.
    return v4l2::abrir(dispositivo, peticion, std::move(manejadores));
  }

 private:
  const std::filesystem::path carpeta_;
};

}  // namespace

std::shared_ptr<BackendCamara> crearBackendV4L2(std::filesystem::path carpeta) {
  return std::make_shared<BackendV4L2>(std::move(carpeta));
}

}  // namespace travia::plataforma
