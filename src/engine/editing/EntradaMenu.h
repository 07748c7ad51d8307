#pragma once

#include <functional>
#include <string>
#include <vector>

namespace travia {

// One entry of a context menu as the engine offers it, with no toolkit in
// sight: a window turns the tree into its own menu and calls `accion` when
// the entry is chosen. An action may run long after the menu was built, so it
// holds what it needs by id and weakly.
// Thread: plain value; actions run on the main thread.
struct EntradaMenu {
  std::string titulo{};  // already translated; empty for a separator
  bool separador = false;
  std::vector<EntradaMenu> submenu{};  // an entry with a submenu has no action
  std::function<void()> accion{};

  static EntradaMenu item(std::string titulo, std::function<void()> accion) {
    EntradaMenu e;
    e.titulo = std::move(titulo);
    e.accion = std::move(accion);
    return e;
  }
  static EntradaMenu separacion() {
    EntradaMenu e;
    e.separador = true;
    return e;
  }
  static EntradaMenu grupo(std::string titulo, std::vector<EntradaMenu> entradas) {
    EntradaMenu e;
    e.titulo = std::move(titulo);
    e.submenu = std::move(entradas);
    return e;
  }
};

}  // namespace travia
