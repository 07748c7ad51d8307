#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "sources/CatalogoFuentes.h"

namespace travia {

// The option lists of one settings editor's dynamic rows (displays, windows,
// cameras, fonts…) and the warnings that came with them. A pass asks for the
// rows' lists one after another in schema order, hidden rows included, each
// with the settings as they are when its turn comes, so a pass started by a
// change sees the changed value. Only the newest pass stores anything: an
// answer of a pass that was replaced or stopped, or that arrives after this
// object is gone, is dropped.
// Thread: main thread; the queries run where the query function sends them
// and answer on the main queue.
class CargaListasAjustes {
 public:
  using Consulta = std::function<void(OrigenOpcionesCaptura, DiccionarioAjustes, std::weak_ptr<const void>,
                                      CatalogoFuentes::EntregaOpciones)>;

  struct Enlaces {
    // The schema as the editor holds it now.
    std::function<const std::vector<DescripcionAjusteCaptura>&()> esquema;
    // The settings a query sees (defaults overlaid by the settings).
    std::function<DiccionarioAjustes()> ajustes;
    // A row's list or warning was stored.
    std::function<void(const std::string& clave)> alGuardar;
  };

  explicit CargaListasAjustes(Enlaces enlaces, Consulta consulta = &CatalogoFuentes::opciones);
  CargaListasAjustes(const CargaListasAjustes&) = delete;
  CargaListasAjustes& operator=(const CargaListasAjustes&) = delete;

  // Starts a pass, replacing one that runs.
  void iniciar();
  // Stops the running pass; nothing it asked for is stored.
  void detener();
  bool cargando() const { return pase_ != nullptr; }

  // Null until a pass stored the row's list (an empty list is a list).
  const std::vector<OpcionAjusteCaptura>* lista(const std::string& clave) const;
  const std::string* aviso(const std::string& clave) const;

 private:
  struct Pase {};
  void consultarDesde(const std::shared_ptr<const Pase>& pase, std::size_t fila);

  Enlaces enlaces_;
  Consulta consulta_;
  std::shared_ptr<const Pase> pase_;
  std::map<std::string, std::vector<OpcionAjusteCaptura>> listas_;
  std::map<std::string, std::string> avisos_;
};

}  // namespace travia
