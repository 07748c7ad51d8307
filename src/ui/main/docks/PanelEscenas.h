#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "foundation/Uuid.h"
#include "ui/kit/ListaPorId.h"
#include "ui/kit/Panel.h"
#include "ui/main/docks/FilaLista.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace travia {

struct ContextoVentana;
class BotonesLista;
class PanelEscenas;

// One scene of the scenes dock: its name (or the rename field), the program
// marker in studio mode, and the highlight of the scene being edited. A
// click chooses the scene; a double click, which chooses it first, renames.
// Thread: main thread.
class FilaEscena : public FilaLista {
  Q_OBJECT

 public:
  FilaEscena(PanelEscenas& panel, Uuid id);

  const Uuid& id() const { return id_; }
  QLabel* nombre() const { return nombre_; }
  QLabel* programa() const { return programa_; }
  QLineEdit* campo() const { return campo_; }
  // The context menu as it would open now.
  QMenu* crearMenu();
  // The program marker; on the highlighted row's accent, red letters are hard to read, so there it is
  // white on a red block of its own.
  void mostrarPrograma(bool visible, bool sobreResaltada);

 protected:
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;

 private:
  friend class PanelEscenas;
  PanelEscenas& panel_;
  Uuid id_;
  QLabel* nombre_;
  QLabel* programa_;
  QLineEdit* campo_;
};

// The scenes dock: the edited canvas's scenes in document order, the scene
// on program (or in preview, in studio mode) highlighted, chosen on a click,
// renamed in place, duplicated, removed, added and reordered through the
// engine. The only state of its own is the rename in progress, which a
// refresh never ends.
// Thread: main thread.
class PanelEscenas : public Panel {
  Q_OBJECT

 public:
  PanelEscenas(ContextoVentana& contexto, QWidget* padre = nullptr);

  void actualizar();
  std::vector<FilaEscena*> filas() const { return filas_.enOrden(); }
  QLabel* cabecera() const { return cabecera_; }
  BotonesLista* botones() const { return botones_; }

  void empezarRenombrar(const Uuid& escena);
  void confirmarRenombrar();
  const std::optional<Uuid>& renombrando() const { return renombrando_; }

 private:
  friend class FilaEscena;
  void mostrarFila(FilaEscena& fila);

  ContextoVentana& contexto_;
  QLabel* cabecera_;
  BotonesLista* botones_;
  ListaPorId<Uuid, FilaEscena> filas_;
  std::optional<Uuid> renombrando_;
  QString nombre_;
};

}  // namespace travia
