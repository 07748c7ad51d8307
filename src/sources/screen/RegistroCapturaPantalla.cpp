/*
 * Makes the six capture types creatable by name through the catalogue, all as one class that
 * differs only in the mode it is given. It also plugs in the lists their settings choose from.
 */
#include "sources/CatalogoFuentes.h"
#include "sources/screen/FuenteCapturaPantalla.h"
#include "sources/screen/ListasCapturaPantalla.h"

// The system capture type takes its mode from "tipo"; the other five are
// fixed to one mode.
TRAVIA_REGISTRAR_FUENTES(captura_pantalla) {
  using travia::ModoCapturaPantalla;
  const std::pair<const char*, std::optional<ModoCapturaPantalla>> tipos[] = {
      {"captura_pantalla_macos", std::nullopt},
      {"captura_pantalla", ModoCapturaPantalla::pantalla},
      {"captura_ventana", ModoCapturaPantalla::ventana},
      {"captura_aplicacion", ModoCapturaPantalla::aplicacion},
      {"captura_audio_aplicacion", ModoCapturaPantalla::audioAplicacion},
      {"captura_salida_audio", ModoCapturaPantalla::audioSistema},
  };
  for (const auto& [id, modo] : tipos) {
    // The mode is copied into the lambda because the table is local and gone by the time a source
    // is created.
    travia::CatalogoFuentes::registrarConstructor(
        id, [modo = modo](const std::string& tipo, const travia::DiccionarioAjustes& ajustes) {
          return std::make_shared<travia::FuenteCapturaPantalla>(tipo, modo, ajustes);
        });
  }
  travia::ListasCaptura::registrarListasPantalla();
}
