#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/video/BufferPixeles.h"
#include "platform/web/MotorWeb.h"

namespace travia::plataforma {

struct OpcionesPaginaWeb {
  int ancho = 800;  // pixels; raised to at least 1
  int alto = 600;
  // Runs at the end of every document, in the main frame only; empty: none.
  std::string scriptAlFinal;
  // A load that has not finished after this long is stopped and fails.
  int plazoCargaMs = 60'000;
};

struct FalloCargaWeb {
  int codigo = 0;           // the engine's network error code
  std::string descripcion;  // the engine's own text for it
};

// A web page laid out and rendered off screen at a fixed pixel size with a
// transparent background, for snapshots. It holds its own private profile
// (nothing is stored on disk) and renders only when a snapshot is asked for.
// A page loaded from a local file may read files in that file's folder and
// nowhere else; a page loaded from an address may read no local file. The
// page has no way to call into the program.
// Thread: the Qt application's thread only (comprobarMotorWeb), which must
// run its event loop for pages to load; callbacks come on it.
class PaginaWeb {
 public:
  static std::expected<std::unique_ptr<PaginaWeb>, ErrorMotorWeb> crear(const OpcionesPaginaWeb& opciones);
  ~PaginaWeb();  // stops loading
  PaginaWeb(const PaginaWeb&) = delete;
  PaginaWeb& operator=(const PaginaWeb&) = delete;

  int ancho() const;
  int alto() const;

  void cargarArchivo(const std::filesystem::path& archivo);
  // False, loading nothing, when the text is no valid URL.
  bool cargarDireccion(const std::string& direccion);
  // Past the caches when `sinCache`.
  void recargar(bool sinCache);
  // Evaluates the script in the page; the result comes as JSON text ("null"
  // when it has none or the script failed). Not called when the page goes
  // away first.
  void ejecutarJavaScript(const std::string& script, std::function<void(std::string)> alTerminar = {});

  // Renders the page as it is now into a premultiplied BGRA picture of the
  // page's size; null when memory is short.
  std::shared_ptr<BufferPixeles> capturar();
  // Renders the page as capturar() does but keeps the picture inside: the
  // engine's own share of a snapshot, for measuring.
  void dibujar();
  std::uint64_t capturas() const;

  void alTerminarCarga(std::function<void()> manejador);
  // Not called for a load that a newer one or a stop replaced.
  void alFallarCarga(std::function<void(const FalloCargaWeb&)> manejador);
  // The page's own process ended (crashed or was killed).
  void alTerminarProceso(std::function<void()> manejador);

 private:
  struct Estado;
  explicit PaginaWeb(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> e_;
};

}  // namespace travia::plataforma
