/*
 * Keeps the edited canvas and one selected element id per canvas. Each setter compares, stores and
 * then notifies, so a listener called from it already reads the new value. Both forgetting methods
 * clear through establecerSeleccion and so announce like any other change.
 */
#include "engine/editing/SeleccionMotor.h"

#include <utility>

#include "engine/documents/DocumentosMotor.h"

namespace travia {

SeleccionMotor::SeleccionMotor(const DocumentosMotor& documentos, std::function<void(Aspectos)> notificar)
    : documentos_(documentos), notificar_(std::move(notificar)) {}

Orientacion SeleccionMotor::lienzoEditado() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return lienzoEditado_;
}

void SeleccionMotor::establecerLienzoEditado(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (lienzoEditado_ == o) return;
  lienzoEditado_ = o;
  notificar_(Aspectos::lienzoEditado);
}

std::optional<Uuid> SeleccionMotor::seleccion(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto it = seleccion_.find(o);
  // No entry in the map means no selection; an empty value is never stored.
  return it == seleccion_.end() ? std::nullopt : std::optional<Uuid>(it->second);
}

void SeleccionMotor::establecerSeleccion(Orientacion o, std::optional<Uuid> elemento) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (seleccion(o) == elemento) return;
  if (elemento) {
    seleccion_[o] = *elemento;
  } else {
    seleccion_.erase(o);
  }
  notificar_(Aspectos::seleccion);
}

void SeleccionMotor::olvidar(const Uuid& elemento) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    // Checked per canvas, so an id selected on both is announced twice.
    if (seleccion(o) == elemento) establecerSeleccion(o, std::nullopt);
  }
}

void SeleccionMotor::olvidarPerdidas() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto id = seleccion(o);
    // The documents decide: an id they no longer know is dropped.
    if (id && !documentos_.elemento(*id)) establecerSeleccion(o, std::nullopt);
  }
}

}  // namespace travia
