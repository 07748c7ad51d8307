/*
 * Simulates cameras from tables that a test fills in. Opening a listed device that has no failure
 * set creates a stream with its own thread, which picks frames from the table in turn, converts
 * them and passes them to the caller's handlers. Backend and streams share one state block under
 * one mutex, and its condition variable wakes streams when one is closed or a device is unplugged.
 * The helpers at the end build devices and flat-colour frames to put in those tables.
 */
#include "testing/camera/BackendCamaraFalso.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/camera/ConversorCamara.h"
#include "platform/clock/RelojHost.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

// Held by shared_ptr from the backend and from each stream, so a stream may outlive the backend
// that opened it. cerrojo guards all the fields.
struct BackendCamaraFalso::Estado {
  std::mutex cerrojo;
  std::condition_variable cambio;
  std::vector<plataforma::DispositivoCamara> dispositivos;
  std::map<std::string, plataforma::FalloCamara> fallos;
  std::set<std::string> perdidos;  // devices unplugged; streams of them end
  std::vector<CuadroFalso> cuadros;
  std::vector<plataforma::PeticionCamara> aperturas;
  // Raised in abrir and lowered in the stream's destructor, so a stream that lost its device still
  // counts until it is destroyed.
  int vivos = 0;
  int maximo = 0;
};

namespace {

// One open stream. Its handlers run on its own thread with the lock released, so they may call
// back into the backend.
class FlujoFalso final : public plataforma::FlujoCamara {
 public:
  FlujoFalso(std::shared_ptr<BackendCamaraFalso::Estado> estado, std::string id, plataforma::PeticionCamara peticion,
             plataforma::ManejadoresCamara m)
      : estado_(std::move(estado)), id_(std::move(id)), peticion_(peticion), manejadores_(std::move(m)) {
    // Started in the constructor body, once the members that bucle reads are initialised.
    hilo_ = std::thread([this] { bucle(); });
  }

  // Sets fin_ under the lock so the waiting thread cannot miss it, then releases the lock before
  // joining, because bucle needs it to leave. It must not run from one of the stream's own
  // handlers: the thread would be joining itself.
  ~FlujoFalso() override {
    {
      std::scoped_lock c(estado_->cerrojo);
      fin_ = true;
    }
    estado_->cambio.notify_all();
    hilo_.join();
    std::scoped_lock c(estado_->cerrojo);
    --estado_->vivos;
  }

  plataforma::PeticionCamara formatoActivo() const override { return peticion_; }

 private:
  void bucle() {
    plataforma::ConversorCamara conversor;
    for (std::size_t n = 0;; ++n) {
      CuadroFalso cuadro;
      {
        std::unique_lock c(estado_->cerrojo);
        // A camera's pace: a frame every few milliseconds unless stopped.
        estado_->cambio.wait_for(c, std::chrono::milliseconds(4),
                                 [&] { return fin_ || estado_->perdidos.contains(id_); });
        // Tested before the loss, so a stream being closed ends without calling alPerder.
        if (fin_) return;
        // Leaves the loop, which also releases the lock, and reports the loss below.
        if (estado_->perdidos.contains(id_)) break;
        if (estado_->cuadros.empty()) continue;
        // The table is cycled by turn: with 2 frames, turn 5 delivers index 1. Turns also pass
        // while the table is empty, so delivery need not begin at index 0. The copy lets the table
        // be replaced during conversion.
        cuadro = estado_->cuadros[n % estado_->cuadros.size()];
      }
      // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
      // bytes take 128, and an empty frame still takes 64.
      const std::size_t tamano = std::max<std::size_t>(64, (cuadro.bytes.size() + 63) / 64 * 64);
      auto* memoria = static_cast<std::uint8_t*>(std::aligned_alloc(64, tamano));
      if (memoria == nullptr) continue;
      std::memcpy(memoria, cuadro.bytes.data(), cuadro.bytes.size());
      // The frame carries the function that frees memoria. Nothing else here frees it, because a
      // frame lent without a copy can still be in use after this turn.
      plataforma::CuadroCrudoCamara crudo{
          cuadro.codigo, cuadro.ancho, cuadro.alto, 0, memoria, cuadro.bytes.size(), [memoria] { std::free(memoria); }};
      auto buffer = conversor.convertir(std::move(crudo), true);
      // A frame the converter yields no buffer for is skipped, and the stream goes on.
      if (buffer && manejadores_.alCuadro)
        manejadores_.alCuadro(plataforma::CuadroCamara{std::move(buffer), plataforma::ahoraNs()});
    }
    if (manejadores_.alPerder)
      manejadores_.alPerder(plataforma::FalloCamara{plataforma::ErrorCamara::desconectada, "No such device"});
  }

  std::shared_ptr<BackendCamaraFalso::Estado> estado_;
  const std::string id_;
  const plataforma::PeticionCamara peticion_;
  const plataforma::ManejadoresCamara manejadores_;
  bool fin_ = false;  // under estado_->cerrojo
  std::thread hilo_;
};

}  // namespace

BackendCamaraFalso::BackendCamaraFalso() : estado_(std::make_shared<Estado>()) {}
BackendCamaraFalso::~BackendCamaraFalso() = default;

std::vector<plataforma::DispositivoCamara> BackendCamaraFalso::dispositivos() {
  std::scoped_lock c(estado_->cerrojo);
  return estado_->dispositivos;
}

std::expected<std::unique_ptr<plataforma::FlujoCamara>, plataforma::FalloCamara> BackendCamaraFalso::abrir(
    const plataforma::DispositivoCamara& d, const plataforma::PeticionCamara& peticion,
    plataforma::ManejadoresCamara manejadores) {
  {
    std::scoped_lock c(estado_->cerrojo);
    // Recorded before the checks, so refused openings are listed too.
    estado_->aperturas.push_back(peticion);
    const bool presente = std::ranges::any_of(estado_->dispositivos, [&](const auto& x) { return x.id == d.id; });
    // An absent device is reported as not found even when a failure is also set for it.
    if (!presente)
      return std::unexpected(
          plataforma::FalloCamara{plataforma::ErrorCamara::noEncontrada, "No such file or directory"});
    if (const auto f = estado_->fallos.find(d.id); f != estado_->fallos.end()) return std::unexpected(f->second);
    // The peak is taken from the count already raised: with one stream alive and a peak of 1, both
    // become 2.
    estado_->maximo = std::max(estado_->maximo, ++estado_->vivos);
  }
  return std::make_unique<FlujoFalso>(estado_, d.id, peticion, std::move(manejadores));
}

void BackendCamaraFalso::establecerDispositivos(std::vector<plataforma::DispositivoCamara> dispositivos) {
  std::scoped_lock c(estado_->cerrojo);
  // Running streams do not look at this list, so leaving a device out of it does not end its
  // stream; desconectar does.
  estado_->dispositivos = std::move(dispositivos);
  // Forgets earlier unplugs, or a device listed again would lose each new stream at once.
  estado_->perdidos.clear();
}

void BackendCamaraFalso::establecerFallo(const std::string& id, std::optional<plataforma::FalloCamara> fallo) {
  std::scoped_lock c(estado_->cerrojo);
  if (fallo) {
    estado_->fallos.insert_or_assign(id, *fallo);
  } else {
    estado_->fallos.erase(id);
  }
}

void BackendCamaraFalso::establecerCuadros(std::vector<CuadroFalso> cuadros) {
  std::scoped_lock c(estado_->cerrojo);
  // Running streams use the new table from their next turn.
  estado_->cuadros = std::move(cuadros);
}

void BackendCamaraFalso::desconectar(const std::string& id) {
  {
    std::scoped_lock c(estado_->cerrojo);
    estado_->perdidos.insert(id);
    std::erase_if(estado_->dispositivos, [&](const auto& d) { return d.id == id; });
  }
  // Wakes all the streams; those of other devices find their predicate false and go on waiting.
  estado_->cambio.notify_all();
}

std::vector<plataforma::PeticionCamara> BackendCamaraFalso::aperturas() {
  std::scoped_lock c(estado_->cerrojo);
  return estado_->aperturas;
}

int BackendCamaraFalso::flujosVivos() {
  std::scoped_lock c(estado_->cerrojo);
  return estado_->vivos;
}

int BackendCamaraFalso::maximoFlujosVivos() {
  std::scoped_lock c(estado_->cerrojo);
  return estado_->maximo;
}

plataforma::DispositivoCamara camaraFalsa(std::string id, std::string nombre,
                                          std::vector<plataforma::FormatoCamara> formatos, std::string rutaBus) {
  // Only formats that came without rates get the default range; the others keep theirs.
  for (auto& f : formatos)
    if (f.rangos.empty()) f.rangos = {plataforma::RangoFps{1, 30, {1, 30}}};
  // id is copied rather than moved because nodo is built from it afterwards.
  return plataforma::DispositivoCamara{.id = id,
                                       .nombre = std::move(nombre),
                                       .nodo = "/dev/falso/" + id,
                                       .rutaBus = std::move(rutaBus),
                                       .rutaSysfs = {},
                                       .formatos = std::move(formatos)};
}

// A full plane of Y, then one Cb, Cr pair for each 2x2 block: 4x2 gives 8 + 4 = 12 bytes. Both
// sides should be even for the chroma to cover the picture.
CuadroFalso cuadroNV12(int ancho, int alto, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
  CuadroFalso c{static_cast<std::uint32_t>(plataforma::CodigoCamara::nv12), ancho, alto, {}};
  const auto luma = static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto);
  c.bytes.assign(luma, y);
  for (std::size_t i = 0; i < luma / 4; ++i) {
    c.bytes.push_back(cb);
    c.bytes.push_back(cr);
  }
  return c;
}

// Each four bytes hold two pixels sharing one Cb and Cr, so 4x2 gives 4 groups, 16 bytes. The
// width should be even.
CuadroFalso cuadroYUYV(int ancho, int alto, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
  CuadroFalso c{static_cast<std::uint32_t>(plataforma::CodigoCamara::yuyv), ancho, alto, {}};
  for (std::size_t i = 0; i < static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto) / 2; ++i)
    c.bytes.insert(c.bytes.end(), {y, cb, y, cr});
  return c;
}

CuadroFalso cuadroMJPEG(int ancho, int alto, const std::string& colorHex) {
  CuadroFalso c{static_cast<std::uint32_t>(plataforma::CodigoCamara::mjpeg), ancho, alto, {}};
  // Lives until the function returns, so the file is still there when it is read back.
  CarpetaTemporal carpeta("travia-mjpeg");
  const auto archivo = carpeta.ruta() / "cuadro.jpg";
  OpcionesProceso opciones;
  // The 0x prefix is added here, so colorHex comes as bare digits: ff0000 at 64x48 becomes
  // color=c=0xff0000:s=64x48.
  opciones.argumentos = {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                      "color=c=0x" + colorHex + ":s=" + std::to_string(ancho) + "x" + std::to_string(alto), "-frames:v",
                      "1", "-q:v", "2", "-f", "mjpeg", archivo.string()};
  auto r = ejecutarProceso(std::move(opciones), std::chrono::seconds(60));
  // The frame returned on failure keeps its code and size, so callers must test bytes for
  // emptiness.
  if (!r || r->codigo != 0) return c;
  std::ifstream f(archivo, std::ios::binary);
  c.bytes.assign(std::istreambuf_iterator<char>(f), {});
  return c;
}

}  // namespace travia::pruebas
