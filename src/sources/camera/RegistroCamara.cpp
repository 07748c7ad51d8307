/*
 * Connects cameras to the rest of the sources: one constructor that builds the video device
 * source, and four producers that answer the camera, preset, size and rate lists. The producers
 * hold no data and call ListasCamara on each query, so a camera plugged in later shows up the next
 * time a list is asked for.
 */
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"
#include "sources/camera/FuenteDispositivoVideo.h"
#include "sources/camera/ListasCamara.h"

TRAVIA_REGISTRAR_FUENTES(camara) {
  using namespace travia;
  CatalogoFuentes::registrarConstructor(
      CatalogoFuentes::dispositivoVideo,
      [](const std::string& tipo, const DiccionarioAjustes& ajustes) -> std::shared_ptr<FuenteMedios> {
        return std::make_shared<FuenteDispositivoVideo>(tipo, ajustes);
      });
  using O = OrigenOpcionesCaptura;
  ListasCaptura::registrarProductor(
      O::camaras, [](const ConsultaListaCaptura&) { return ResultadoOpcionesCaptura{.opciones = ListasCamara::camaras()}; });
  ListasCaptura::registrarProductor(O::preajustesCamara, [](const ConsultaListaCaptura& c) {
    return ResultadoOpcionesCaptura{.opciones = ListasCamara::preajustesCamara(c.dispositivo)};
  });
  ListasCaptura::registrarProductor(O::resolucionesCamara, [](const ConsultaListaCaptura& c) {
    return ResultadoOpcionesCaptura{.opciones = ListasCamara::resolucionesCamara(c.dispositivo)};
  });
  // The only list that also depends on the chosen size, so the query must carry both the device
  // and the resolution.
  ListasCaptura::registrarProductor(O::fpsCamara, [](const ConsultaListaCaptura& c) {
    return ResultadoOpcionesCaptura{.opciones = ListasCamara::fpsCamara(c.dispositivo, c.resolucion)};
  });
}
