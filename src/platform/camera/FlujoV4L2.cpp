#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/camera/ConversorCamara.h"
#include "platform/camera/V4L2Comun.h"
#include "platform/clock/Hilo.h"
#include "platform/clock/RelojHost.h"

namespace travia::plataforma::v4l2 {

namespace {

constexpr std::uint32_t kBuffers = 6;
// Frames lent to the compositor are taken out of the driver's queue; below
// this many left queued the next frame is copied instead, so a slow reader
// never starves the camera.
constexpr int kMinimoEnCola = 2;

// The driver's queue and the memory it writes into. Lent frames hold it, so
// the memory outlives the stream when a picture is still on screen; the
// driver's queue itself is released when the stream stops.
// Thread: any thread, under `cerrojo`.
struct Cola {
  std::mutex cerrojo;
  int fd = -1;                  // under cerrojo; -1 once the stream stopped
  bool propia = false;          // our memory (user pointers), else the driver's mappings
  std::vector<void*> memoria;   // per buffer
  std::vector<std::size_t> longitud;
  int enCola = 0;

  ~Cola() {
    for (std::size_t i = 0; i < memoria.size(); ++i) {
      if (memoria[i] == nullptr) continue;
      if (propia) {
        std::free(memoria[i]);
      } else {
        v4l2_munmap(memoria[i], longitud[i]);
      }
    }
  }

  // Gives buffer i back to the driver; nothing once the stream stopped.
  void devolver(std::uint32_t i) {
    std::scoped_lock c(cerrojo);
    if (fd < 0) return;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = propia ? V4L2_MEMORY_USERPTR : V4L2_MEMORY_MMAP;
    b.index = i;
    if (propia) {
      b.m.userptr = reinterpret_cast<unsigned long>(memoria[i]);
      b.length = static_cast<std::uint32_t>(longitud[i]);
    }
    if (control(fd, VIDIOC_QBUF, &b) == 0) ++enCola;
  }
};

// Thread: created and destroyed by its owner; its own thread dequeues,
// converts and hands frames over.
class FlujoV4L2 final : public FlujoCamara {
 public:
  FlujoV4L2(int fd, std::shared_ptr<Cola> cola, PeticionCamara activo, std::size_t paso, ManejadoresCamara m)
      : fd_(fd), cola_(std::move(cola)), activo_(activo), paso_(paso), manejadores_(std::move(m)) {
    despertador_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    hilo_ = std::thread([this] { bucle(); });
  }

  ~FlujoV4L2() override {
    const std::uint64_t uno = 1;
    if (despertador_ >= 0) {
      [[maybe_unused]] const auto escritos = ::write(despertador_, &uno, sizeof uno);
    }
    hilo_.join();
    {
      std::scoped_lock c(cola_->cerrojo);
      v4l2_buf_type tipo = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      control(fd_, VIDIOC_STREAMOFF, &tipo);
      if (cola_->propia) {
        // Our memory stays with the pictures still on screen; the driver lets
        // go of its queue so the next stream may claim it.
        v4l2_requestbuffers rb{};
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_USERPTR;
        control(fd_, VIDIOC_REQBUFS, &rb);
        v4l2_close(fd_);
      }
      cola_->fd = -1;
    }
    // Mapped memory is the driver's: it is unmapped (and the node closed)
    // only when the last frame lets go, which never lends, so now.
    if (!cola_->propia) {
      cola_.reset();
      v4l2_close(fd_);
    }
    if (despertador_ >= 0) ::close(despertador_);
  }

  PeticionCamara formatoActivo() const override { return activo_; }

 private:
  void bucle() {
    nombrarHiloActual("quelmara.captura.camara.video");
    ConversorCamara conversor;
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {despertador_, POLLIN, 0}};
      const int n = ::poll(p, despertador_ >= 0 ? 2 : 1, despertador_ >= 0 ? -1 : 100);
      if (n < 0 && errno == EINTR) continue;
      if (despertador_ >= 0 && (p[1].revents & POLLIN) != 0) return;
      if (n <= 0) continue;
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = cola_->propia ? V4L2_MEMORY_USERPTR : V4L2_MEMORY_MMAP;
      int enCola = 0;
      {
        std::scoped_lock c(cola_->cerrojo);
        if (control(fd_, VIDIOC_DQBUF, &b) < 0) {
          if (errno == EAGAIN) {
            // A driver flags an error on poll while it has nothing to hand
            // out; waiting on the stop signal alone keeps that from spinning.
            if ((p[0].revents & POLLERR) != 0 && despertador_ >= 0) ::poll(&p[1], 1, 10);
            continue;
          }
          // Unplugged: ENODEV, or EIO/POLLERR from a driver that is going away.
          if (errno == ENODEV || errno == EIO || (p[0].revents & (POLLERR | POLLHUP)) != 0) {
            perder(errno);
            return;
          }
          continue;
        }
        enCola = --cola_->enCola;
      }
      if ((b.flags & V4L2_BUF_FLAG_ERROR) != 0 || b.index >= cola_->memoria.size()) {
        cola_->devolver(b.index);
        continue;
      }
      CuadroCrudoCamara crudo;
      crudo.codigo = activo_.codigo;
      crudo.ancho = activo_.ancho;
      crudo.alto = activo_.alto;
      crudo.paso = paso_;
      crudo.datos = static_cast<std::uint8_t*>(cola_->memoria[b.index]);
      crudo.bytes = b.bytesused != 0 ? b.bytesused : cola_->longitud[b.index];
      crudo.soltar = [cola = cola_, i = b.index] { cola->devolver(i); };
      const std::uint64_t hostNs =
          (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
              ? static_cast<std::uint64_t>(b.timestamp.tv_sec) * 1000000000ull +
                    static_cast<std::uint64_t>(b.timestamp.tv_usec) * 1000ull
              : ahoraNs();
      auto buffer = conversor.convertir(std::move(crudo), cola_->propia && enCola >= kMinimoEnCola);
      if (buffer && manejadores_.alCuadro) manejadores_.alCuadro(CuadroCamara{std::move(buffer), hostNs});
    }
  }

  void perder(int error) {
    if (!manejadores_.alPerder) return;
    auto fallo = falloDesdeErrno(error);
    fallo.error = ErrorCamara::desconectada;
    manejadores_.alPerder(fallo);
  }

  const int fd_;
  std::shared_ptr<Cola> cola_;
  const PeticionCamara activo_;
  const std::size_t paso_;
  const ManejadoresCamara manejadores_;
  int despertador_ = -1;
  std::thread hilo_;
};

// Asks for buffers of our own memory; false when the driver only maps its own.
bool pedirPropios(int fd, Cola& cola, std::size_t tamano) {
  v4l2_requestbuffers rb{};
  rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  rb.memory = V4L2_MEMORY_USERPTR;
  rb.count = kBuffers;
  if (control(fd, VIDIOC_REQBUFS, &rb) < 0 || rb.count < 2) return false;
  const std::size_t redondeado = (tamano + BufferPixeles::kAlineacion - 1) / BufferPixeles::kAlineacion *
                                 BufferPixeles::kAlineacion;
  cola.propia = true;
  for (std::uint32_t i = 0; i < rb.count; ++i) {
    void* m = std::aligned_alloc(BufferPixeles::kAlineacion, redondeado);
    if (m == nullptr) return false;
    cola.memoria.push_back(m);
    cola.longitud.push_back(tamano);
  }
  return true;
}

std::expected<void, FalloCamara> pedirMapeados(int fd, Cola& cola) {
  v4l2_requestbuffers rb{};
  rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  rb.memory = V4L2_MEMORY_MMAP;
  rb.count = kBuffers;
  if (control(fd, VIDIOC_REQBUFS, &rb) < 0) return std::unexpected(falloDesdeErrno(errno));
  if (rb.count < 2) return std::unexpected(FalloCamara{ErrorCamara::fallo, "sin memoria para los cuadros"});
  for (std::uint32_t i = 0; i < rb.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (control(fd, VIDIOC_QUERYBUF, &b) < 0) return std::unexpected(falloDesdeErrno(errno));
    void* m = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
    if (m == MAP_FAILED) return std::unexpected(falloDesdeErrno(errno));
    cola.memoria.push_back(m);
    cola.longitud.push_back(b.length);
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<FlujoCamara>, FalloCamara> abrir(const DispositivoCamara& dispositivo,
                                                               const PeticionCamara& peticion,
                                                               ManejadoresCamara manejadores) {
  const int fd = v4l2_open(dispositivo.nodo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(falloDesdeErrno(errno));
  auto descriptor = std::make_unique<DescriptorV4L2>(fd);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.pixelformat = peticion.codigo;
  f.fmt.pix.width = static_cast<std::uint32_t>(peticion.ancho);
  f.fmt.pix.height = static_cast<std::uint32_t>(peticion.alto);
  f.fmt.pix.field = V4L2_FIELD_ANY;
  if (control(fd, VIDIOC_S_FMT, &f) < 0) return std::unexpected(falloDesdeErrno(errno));
  if (!codigoCamaraAdmitido(f.fmt.pix.pixelformat))
    return std::unexpected(FalloCamara{ErrorCamara::fallo, "formato " + nombreCodigoCamara(f.fmt.pix.pixelformat)});
  PeticionCamara activo{f.fmt.pix.pixelformat, static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height),
                        peticion.duracion};
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe = {peticion.duracion.numerador, peticion.duracion.denominador};
  if (control(fd, VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator != 0)
    activo.duracion = {parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator};

  auto cola = std::make_shared<Cola>();
  const bool nv12Alineado = activo.codigo == static_cast<std::uint32_t>(CodigoCamara::nv12) &&
                            f.fmt.pix.bytesperline % BufferPixeles::kAlineacion == 0;
  if (!(nv12Alineado && pedirPropios(fd, *cola, f.fmt.pix.sizeimage))) {
    for (void* m : cola->memoria) std::free(m);
    cola->memoria.clear();
    cola->longitud.clear();
    cola->propia = false;
    // On failure the queue unmaps what was mapped, before the node closes.
    if (auto r = pedirMapeados(fd, *cola); !r) return std::unexpected(r.error());
  }
  for (std::uint32_t i = 0; i < cola->memoria.size(); ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = cola->propia ? V4L2_MEMORY_USERPTR : V4L2_MEMORY_MMAP;
    b.index = i;
    if (cola->propia) {
      b.m.userptr = reinterpret_cast<unsigned long>(cola->memoria[i]);
      b.length = static_cast<std::uint32_t>(cola->longitud[i]);
    }
    if (control(fd, VIDIOC_QBUF, &b) < 0) return std::unexpected(falloDesdeErrno(errno));
    ++cola->enCola;
  }
  v4l2_buf_type tipo = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (control(fd, VIDIOC_STREAMON, &tipo) < 0) return std::unexpected(falloDesdeErrno(errno));
  cola->fd = fd;
  descriptor->fd = -1;
  return std::make_unique<FlujoV4L2>(fd, std::move(cola), activo, f.fmt.pix.bytesperline, std::move(manejadores));
}

}  // namespace travia::plataforma::v4l2
