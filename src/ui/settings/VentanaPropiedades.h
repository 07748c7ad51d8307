#pragma once

#include <QDialog>

#include <optional>

#include "foundation/documents/Coleccion.h"
#include "foundation/Uuid.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace travia {

class EditorAjustes;
class VistaFuenteTravia;
struct ContextoVentana;
struct TipoFuenteCaptura;

// The properties sheet of one source: its name and every setting of its
// type's schema beside a live preview, with the source's own warning. Every
// edit goes into the collection at once; the sheet keeps only the definition
// it opened with, which "Cancelar" (and Escape) writes back. "Aceptar",
// Return and the window's close button keep the edits.
// Thread: main thread.
class VentanaPropiedades : public QDialog {
  Q_OBJECT

 public:
  VentanaPropiedades(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre = nullptr);

  // Null while the missing-source content shows.
  QLineEdit* campoNombre() const { return nombre_; }
  EditorAjustes* editor() const { return editor_; }
  VistaFuenteTravia* vistaPrevia() const { return vista_; }
  QLabel* aviso() const { return aviso_; }
  QPushButton* botonPredeterminados() const { return predeterminados_; }
  QPushButton* botonCancelar() const { return cancelar_; }
  QPushButton* botonAceptar() const { return aceptar_; }
  const std::optional<DefinicionFuente>& original() const { return original_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  // Follows the collection: the other content when the source came or went,
  // else the shown values.
  void actualizar();
  void construirEdicion(const DefinicionFuente& fuente, const TipoFuenteCaptura& tipo);
  void construirAusente();
  void actualizarAviso();
  void reemplazarContenido(QWidget* nuevo);

  ContextoVentana& contexto_;
  const Uuid id_;
  std::optional<DefinicionFuente> original_;
  bool editando_ = false;
  bool cerrandoVentana_ = false;
  QWidget* contenido_ = nullptr;
  QLabel* titulo_ = nullptr;
  QLineEdit* nombre_ = nullptr;
  EditorAjustes* editor_ = nullptr;
  VistaFuenteTravia* vista_ = nullptr;
  QWidget* filaAviso_ = nullptr;
  QLabel* aviso_ = nullptr;
  QPushButton* predeterminados_ = nullptr;
  QPushButton* cancelar_ = nullptr;
  QPushButton* aceptar_ = nullptr;
};

// The sheet the main window presents while the engine's `propiedadesDe`
// names a source.
QDialog* crearVentanaPropiedades(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre);

}  // namespace travia
