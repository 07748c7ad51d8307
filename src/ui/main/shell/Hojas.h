#pragma once

#include <QObject>
#include <QDialog>
#include <QPointer>

#include <optional>

#include "engine/AspectosMotor.h"
#include "foundation/Uuid.h"

class QDialog;
class QWidget;

namespace travia {

struct ContextoVentana;

// The three sheets of the main window (settings, properties, filters), opened
// and closed only from the engine's flags. A sheet that the operator closes
// writes its flag back; the guard keeps that write from closing it twice.
// Thread: main thread.
class Hojas : public QObject {
  Q_OBJECT

 public:
  Hojas(ContextoVentana& contexto, QWidget* ventana);
  ~Hojas() override;

  // Follows the engine's flags now.
  void sincronizar();

  QDialog* ajustes() const { return ajustes_; }
  QDialog* propiedades() const { return propiedades_; }
  QDialog* filtros() const { return filtros_; }

 private:
  QDialog* abrirAjustes();
  void cerrar(QPointer<QDialog>& hoja);
  void alTerminar(QDialog* hoja);

  ContextoVentana& contexto_;
  QWidget* ventana_;
  QPointer<QDialog> ajustes_;
  QPointer<QDialog> propiedades_;
  QPointer<QDialog> filtros_;
  std::optional<Uuid> propiedadesDe_;
  std::optional<Uuid> filtrosDe_;
  bool sincronizando_ = false;
};

}  // namespace travia
