/*
 * Hands each report from the view to the callback set for it, and drops the report when none is
 * set.
 */
#include "platform/web/ReceptorPaginaWeb.h"

namespace travia::plataforma {

void ReceptorPaginaWeb::carga(int estado, int codigo, const QString& texto) {
  if (alCargar) alCargar(estado, codigo, texto);
}

void ReceptorPaginaWeb::procesoTerminado() {
  if (alTerminarProceso) alTerminarProceso();
}

void ReceptorPaginaWeb::resultado(int id, const QString& json) {
  if (alResultado) alResultado(id, json);
}

}  // namespace travia::plataforma
