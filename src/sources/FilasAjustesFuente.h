#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

// Row builders the source type tables share, beside the ones the filter
// catalogues use (foundation/DescripcionAjusteCaptura.h).
namespace travia::filas {

DescripcionAjusteCaptura listaDinamica(std::string clave, std::string etiqueta, OrigenOpcionesCaptura origen,
                                       std::vector<OpcionAjusteCaptura> fijas = {});
DescripcionAjusteCaptura boton(std::string clave, std::string etiqueta);
DescripcionAjusteCaptura texto(std::string clave, std::string etiqueta, bool multilinea,
                               std::optional<std::string> ayuda = std::nullopt);
DescripcionAjusteCaptura archivos(std::string clave, std::string etiqueta, std::vector<std::string> extensiones);

// The row, shown only under `si`, and reloading the lists when `recarga`.
DescripcionAjusteCaptura con(DescripcionAjusteCaptura fila, std::optional<CondicionAjusteCaptura> si,
                             bool recarga = false);

// The texts of one or more extension lists, in order.
std::vector<std::string> extensiones(std::initializer_list<std::span<const std::string_view>> listas);

}  // namespace travia::filas
