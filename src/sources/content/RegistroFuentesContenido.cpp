/*
 * Pairs seven kinds of content source with the code that builds each one. Every registration hands
 * the catalogue a lambda that takes the type string and the settings and passes both on unchanged
 * to the source class. The lambdas capture nothing, so they hold no state and depend on no object
 * from the registration block. Their results are returned without a check here.
 */
#include <memory>

#include "sources/CatalogoFuentes.h"
#include "sources/content/FuenteColor.h"
#include "sources/content/FuenteImagen.h"
#include "sources/content/FuenteListaReproduccion.h"
#include "sources/content/FuenteMultimedia.h"
#include "sources/content/FuenteNavegador.h"
#include "sources/content/FuentePresentacion.h"
#include "sources/content/FuenteTexto.h"

namespace travia {

TRAVIA_REGISTRAR_FUENTES(contenido) {
  // The key is given once, at registration, while tipo arrives with each call; the lambda does not
  // compare the two.
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::multimedia,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          // make_shared constructs from outside the class, so this
                                          // constructor must stay accessible and accept the type
                                          // and settings in this order.
                                          return std::make_shared<FuenteMultimedia>(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::listaReproduccion,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          // Goes through the class's own static crear, whose
                                          // result must convert to the same pointer type the other
                                          // lambdas yield.
                                          return FuenteListaReproduccion::crear(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::presentacion,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          return std::make_shared<FuentePresentacion>(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::color,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          return std::make_shared<FuenteColor>(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::imagen,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          return FuenteImagen::crear(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::texto,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          return FuenteTexto::crear(tipo, ajustes);
                                        });
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::navegador,
                                        [](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                          return FuenteNavegador::crear(tipo, ajustes);
                                        });
}

}  // namespace travia
