#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "sources/PermisoCaptura.h"

namespace travia {

// What a list producer is asked for, read from the editor's settings.
struct ConsultaListaCaptura {
  bool mostrarVacias = false;   // windows without a title
  bool mostrarOcultas = false;  // hidden and full-screen windows and applications
  std::string dispositivo{};    // the camera the camera lists are about
  std::string resolucion{};     // the resolution whose frame rates are asked for
  std::string fuente{};         // the font family chosen

  friend bool operator==(const ConsultaListaCaptura&, const ConsultaListaCaptura&) = default;
};

// Lists one kind of capturable thing (displays, windows, cameras…). Only the
// window list's warning reaches the editor; the camera and microphone lists
// get the permission's warning from the catalogue.
// Thread: called on a background queue, never on the main thread.
using ProductorListaCaptura = std::function<ResultadoOpcionesCaptura(const ConsultaListaCaptura&)>;

// What the machine offers for capture, by option source. The device areas
// plug their producers in here (display, window and application lists from
// screen capture, cameras from the camera source, microphones from the sound
// layer); the font families are built in.
// Thread: any thread.
namespace ListasCaptura {

// Registers (or, with an empty producer, removes) the producer of an origin
// and returns the one it replaces.
ProductorListaCaptura registrarProductor(OrigenOpcionesCaptura origen, ProductorListaCaptura productor);
// The producer's answer; no options when nobody produces that list.
ResultadoOpcionesCaptura producir(OrigenOpcionesCaptura origen, const ConsultaListaCaptura& consulta);

// The options unchanged, with the permission's warning when it is not granted.
ResultadoOpcionesCaptura conPermiso(PermisoCaptura permiso, std::vector<OpcionAjusteCaptura> opciones);

// The installed font families, each its own value and label; a chosen
// family the machine lacks comes first, labelled with the family drawn in
// its place.
std::vector<OpcionAjusteCaptura> fuentesTipograficas(const std::string& elegida = {});

// The family a new text starts with: the machine's sans-serif family.
const std::string& fuenteTipograficaPorDefecto();

}  // namespace ListasCaptura

}  // namespace travia
