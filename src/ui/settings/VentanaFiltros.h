#pragma once

#include <QDialog>

#include <map>
#include <optional>
#include <string>

#include "foundation/Uuid.h"

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace travia {

class EditorAjustes;
class FilaFiltro;
class VistaFuenteTravia;
struct ContextoVentana;
struct DefinicionFuente;

// The filters sheet of one source: its video and audio filters in two
// lists (following what the live source has), adding any catalogue type,
// switching and removing them, and the selected filter's settings beside the
// source's filtered picture. Every change goes into the collection at once;
// there is nothing to cancel, so Escape closes it as "Cerrar" and Return do.
// Thread: main thread.
class VentanaFiltros : public QDialog {
  Q_OBJECT

 public:
  VentanaFiltros(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre = nullptr);

  const std::optional<Uuid>& elegido() const { return elegido_; }
  // Appends a filter of the type with the catalogue's name and selects it.
  void agregar(const std::string& tipo, const std::string& nombre);
  void elegir(const Uuid& filtro);
  void quitar(const Uuid& filtro);

  FilaFiltro* fila(const Uuid& filtro) const;
  QWidget* seccionVideo() const { return video_.seccion; }
  QWidget* seccionAudio() const { return audio_.seccion; }
  QMenu* menuVideo() const { return video_.menu; }
  QMenu* menuAudio() const { return audio_.menu; }
  // Null until a filter is chosen; hidden while the placeholder shows.
  EditorAjustes* editor() const { return editor_; }
  QLabel* indicacion() const { return indicacion_; }
  VistaFuenteTravia* vistaPrevia() const { return vista_; }
  QPushButton* botonCerrar() const { return cerrar_; }

 private:
  struct Seccion {
    QWidget* seccion = nullptr;
    QVBoxLayout* filas = nullptr;
    QMenu* menu = nullptr;
  };
  Seccion crearSeccion(const QString& titulo, const QString& agregar, bool video, QWidget* padre);
  void actualizar();
  void actualizarLista(Seccion& seccion, const DefinicionFuente& fuente, bool video);
  void actualizarEditor(const DefinicionFuente& fuente);

  ContextoVentana& contexto_;
  const Uuid id_;
  std::optional<Uuid> elegido_;
  std::optional<Uuid> editado_;
  QWidget* cuerpo_ = nullptr;
  QLabel* titulo_ = nullptr;
  Seccion video_;
  Seccion audio_;
  std::map<Uuid, FilaFiltro*> filas_;
  VistaFuenteTravia* vista_ = nullptr;
  QVBoxLayout* columnaEditor_ = nullptr;
  EditorAjustes* editor_ = nullptr;
  QLabel* indicacion_ = nullptr;
  QPushButton* cerrar_ = nullptr;
};

// The sheet the main window presents while the engine's `filtrosDe` names a source.
QDialog* crearVentanaFiltros(ContextoVentana& contexto, const Uuid& fuente, QWidget* padre);

}  // namespace travia
