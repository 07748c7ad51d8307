/*
 * Builds settings rows as plain values: each builder moves its arguments into a description with
 * one kind of control, and members it does not name keep their defaults. A table can then pass the
 * finished row through con to add a visibility condition and the reload mark. extensiones prepares
 * the owned texts that file rows take.
 */
#include "sources/FilasAjustesFuente.h"

#include <utility>

namespace travia::filas {

DescripcionAjusteCaptura listaDinamica(std::string clave, std::string etiqueta, OrigenOpcionesCaptura origen,
                                       std::vector<OpcionAjusteCaptura> fijas) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::ListaDinamica{.origen = origen, .opcionesFijas = std::move(fijas)},
  };
}

DescripcionAjusteCaptura boton(std::string clave, std::string etiqueta) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave), .etiqueta = std::move(etiqueta), .control = ControlAjusteCaptura::Boton{}};
}

DescripcionAjusteCaptura texto(std::string clave, std::string etiqueta, bool multilinea,
                               std::optional<std::string> ayuda) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Texto{.multilinea = multilinea},
      .ayuda = std::move(ayuda),
  };
}

DescripcionAjusteCaptura archivos(std::string clave, std::string etiqueta, std::vector<std::string> extensiones) {
  // Rows built here accept folders as well as files.
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::ListaArchivos{.extensiones = std::move(extensiones), .carpetas = true},
  };
}

DescripcionAjusteCaptura con(DescripcionAjusteCaptura fila, std::optional<CondicionAjusteCaptura> si, bool recarga) {
  // Both fields are overwritten, so a second call replaces the first condition instead of adding
  // to it.
  fila.visibleSi = std::move(si);
  fila.recargaListas = recarga;
  return fila;
}

std::vector<std::string> extensiones(std::initializer_list<std::span<const std::string_view>> listas) {
  std::vector<std::string> salida;
  for (const auto& lista : listas) {
    // Copies each view into an owned string and keeps duplicates.
    for (const std::string_view e : lista) salida.emplace_back(e);
  }
  return salida;
}

}  // namespace travia::filas
