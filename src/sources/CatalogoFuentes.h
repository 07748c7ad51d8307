#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "foundation/FuenteMedios.h"
#include "foundation/ValorAjuste.h"
#include "sources/PermisoCaptura.h"

namespace travia {

// One source type the operator can add. `nombre` and `descripcion` are
// Spanish and translated when shown; `icono` names a symbol image.
// Thread: plain value.
struct TipoFuenteCaptura {
  std::string id;
  std::string nombre;
  std::string icono;
  bool tieneVideo = false;
  bool tieneAudio = false;
  std::string descripcion;
  std::vector<PermisoCaptura> permisos;
  DiccionarioAjustes ajustesPorDefecto;
  std::vector<DescripcionAjusteCaptura> propiedades;

  friend bool operator==(const TipoFuenteCaptura&, const TipoFuenteCaptura&) = default;
};

// Makes a live, not yet started source of a catalogue type from the type id
// and the caller's settings (the base class lays them over the defaults).
using ConstructorFuente =
    std::function<std::shared_ptr<FuenteMedios>(const std::string& tipo, const DiccionarioAjustes& ajustes)>;

// The source types in the order of the add-source menu, and what turns them
// into live sources.
// Thread: the table and lookups from any thread (built once, never changed).
namespace CatalogoFuentes {

inline constexpr std::string_view capturaPantallaSistema = "captura_pantalla_macos";
inline constexpr std::string_view capturaPantalla = "captura_pantalla";
inline constexpr std::string_view capturaVentana = "captura_ventana";
inline constexpr std::string_view capturaAplicacion = "captura_aplicacion";
inline constexpr std::string_view capturaAudioAplicacion = "captura_audio_aplicacion";
inline constexpr std::string_view capturaSalidaAudio = "captura_salida_audio";
inline constexpr std::string_view dispositivoVideo = "dispositivo_captura_video";
inline constexpr std::string_view entradaAudio = "captura_entrada_audio";
inline constexpr std::string_view multimedia = "fuente_multimedia";
inline constexpr std::string_view listaReproduccion = "fuente_lista_reproduccion";
inline constexpr std::string_view imagen = "imagen";
inline constexpr std::string_view presentacion = "presentacion_imagenes";
inline constexpr std::string_view color = "fuente_color";
inline constexpr std::string_view texto = "texto";
inline constexpr std::string_view navegador = "navegador";

// File extensions the file pickers accept, lower case, without the dot.
inline constexpr std::array<std::string_view, 13> extensionesVideo{"mp4", "m4v",  "mov", "mkv", "ts",  "mts", "m2ts",
                                                                   "avi", "webm", "flv", "3gp", "mpg", "mpeg"};
inline constexpr std::array<std::string_view, 11> extensionesAudio{"mp3", "m4a",  "aac", "wav",  "aif", "aiff",
                                                                   "caf", "flac", "ogg", "opus", "alac"};
// No PSD: no reader here opens it.
inline constexpr std::array<std::string_view, 11> extensionesImagen{"png",  "jpg",  "jpeg", "gif",  "bmp", "tif",
                                                                    "tiff", "heic", "heif", "webp", "tga"};

inline constexpr std::string_view cssNavegadorPorDefecto =
    "body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }";

// The fifteen types, in menu order.
const std::vector<TipoFuenteCaptura>& tipos();
// The type with exactly this id (case-sensitive); null otherwise. The row
// lives as long as the program.
const TipoFuenteCaptura* tipo(std::string_view id);

// A new, not yet started source: the constructor registered for the id,
// called with the id and the settings unchanged. Nothing for an id the
// catalogue does not list or no source has registered yet.
// Thread: the engine's (main) thread.
std::shared_ptr<FuenteMedios> crearFuente(std::string_view tipo, const DiccionarioAjustes& ajustes);

// Registers (or replaces) the constructor of a catalogue type; false, and
// nothing registered, for an id the catalogue does not list. Each source
// registers itself from its own file through TRAVIA_REGISTRAR_FUENTES.
// Thread: any thread.
bool registrarConstructor(std::string_view tipo, ConstructorFuente constructor);
// The constructor registered for the id; empty when there is none.
ConstructorFuente constructorRegistrado(std::string_view tipo);

// The options of a dynamic list row for these settings (the origin's
// producer, see ListasCaptura): the camera and microphone lists carry the
// permission's warning while it is missing, the window list its own; no
// other list carries one. Blocks while the producer works.
// Thread: any thread but the main one.
ResultadoOpcionesCaptura opcionesAhora(OrigenOpcionesCaptura origen, const DiccionarioAjustes& ajustes);

// Delivers a list's answer on the main queue.
using EntregaOpciones = std::function<void(ResultadoOpcionesCaptura)>;

// opcionesAhora off the main thread (one queue per origin, so answers of one
// origin come in the order asked), then `entregar` on the main queue, unless
// `vigencia` (the asking editor) has expired by then: a late answer for a
// closed editor is dropped.
// Thread: any thread.
void opciones(OrigenOpcionesCaptura origen, DiccionarioAjustes ajustes, std::weak_ptr<const void> vigencia,
              EntregaOpciones entregar);

// The action of a button row: "reiniciar_captura" restarts a source that can
// restart its capture (FuenteReiniciable), "actualizar_cache" reloads a page
// past its caches (FuenteRecargable); any other key or source: nothing.
// Thread: main thread.
void ejecutarAccion(std::string_view clave, FuenteMedios& fuente);

}  // namespace CatalogoFuentes

}  // namespace travia

// Runs the block that follows once at start-up, from the file it is written
// in. A static library drops a file nothing refers to, so the folder's
// deps.cmake keeps it with travia_registro_fuentes(<nombre>):
//   TRAVIA_REGISTRAR_FUENTES(color) {
//     CatalogoFuentes::registrarConstructor(CatalogoFuentes::color, [](const std::string& t,
//         const DiccionarioAjustes& a) { return std::make_shared<FuenteColor>(t, a); });
//   }
#define TRAVIA_REGISTRAR_FUENTES(nombre)                                 \
  static void travia_registrar_##nombre();                               \
  extern "C" {                                                           \
  extern const int travia_registro_##nombre;                             \
  const int travia_registro_##nombre = (travia_registrar_##nombre(), 1); \
  }                                                                      \
  static void travia_registrar_##nombre()
