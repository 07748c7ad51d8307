#include "ui/settings/CargaListasAjustes.h"

#include <utility>

#include "ui/settings/ModeloEditorAjustes.h"

namespace travia {

CargaListasAjustes::CargaListasAjustes(Enlaces enlaces, Consulta consulta)
    : enlaces_(std::move(enlaces)), consulta_(std::move(consulta)) {}

void CargaListasAjustes::iniciar() {
  pase_ = std::make_shared<const Pase>();
  consultarDesde(pase_, 0);
}

void CargaListasAjustes::detener() { pase_.reset(); }

const std::vector<OpcionAjusteCaptura>* CargaListasAjustes::lista(const std::string& clave) const {
  const auto it = listas_.find(clave);
  return it == listas_.end() ? nullptr : &it->second;
}

const std::string* CargaListasAjustes::aviso(const std::string& clave) const {
  const auto it = avisos_.find(clave);
  return it == avisos_.end() ? nullptr : &it->second;
}

void CargaListasAjustes::consultarDesde(const std::shared_ptr<const Pase>& pase, std::size_t fila) {
  const auto& filas = enlaces_.esquema();
  for (std::size_t i = fila; i < filas.size(); ++i) {
    const auto origen = origenListaAjuste(filas[i]);
    if (!origen) continue;
    // The pass token is the only strong reference to itself: once this object
    // drops it (a newer pass, a stop, the editor closing) the catalogue drops
    // the answer, and the check below catches one already on its way.
    consulta_(*origen, enlaces_.ajustes(), pase,
              [this, debil = std::weak_ptr<const Pase>(pase), clave = filas[i].clave, i](ResultadoOpcionesCaptura r) {
                const auto vivo = debil.lock();
                if (!vivo || vivo != pase_) return;
                listas_[clave] = std::move(r.opciones);
                if (r.aviso) {
                  avisos_[clave] = std::move(*r.aviso);
                } else {
                  avisos_.erase(clave);
                }
                if (enlaces_.alGuardar) enlaces_.alGuardar(clave);
                // alGuardar may have started or stopped a pass.
                if (vivo == pase_) consultarDesde(vivo, i + 1);
              });
    return;
  }
  if (pase_ == pase) pase_.reset();
}

}  // namespace travia
