#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "foundation/Orientacion.h"
#include "foundation/Uuid.h"
#include "foundation/documents/Coleccion.h"
#include "ui/kit/ListaPorId.h"
#include "ui/kit/Panel.h"
#include "ui/main/docks/FilaLista.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace travia {

struct ContextoVentana;
class BotonesLista;
class PanelFuentes;

// One element of the sources dock: its source's type icon and name (or the
// rename field), dimmed when hidden, with its visibility and lock buttons.
// A click selects it on its canvas; a double click opens its source's
// properties. Every action acts on ids, never on the copy it was built from.
// Thread: main thread.
class FilaFuente : public FilaLista {
  Q_OBJECT

 public:
  FilaFuente(PanelFuentes& panel, Uuid elemento);

  const Uuid& id() const { return id_; }
  QLabel* icono() const { return icono_; }
  QLabel* nombre() const { return nombre_; }
  QLineEdit* campo() const { return campo_; }
  QToolButton* visible() const { return visible_; }
  QToolButton* bloqueo() const { return bloqueo_; }
  // The icon key shown (the source type's, or the nested-scene one).
  const QString& claveIcono() const { return claveIcono_; }
  QMenu* crearMenu();

 protected:
  void mousePressEvent(QMouseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;

 private:
  friend class PanelFuentes;
  void mostrar(const DefinicionElemento& el, Orientacion o);
  std::optional<DefinicionFuente> fuente() const;

  PanelFuentes& panel_;
  Uuid id_;
  DefinicionElemento el_;
  Orientacion o_ = Orientacion::horizontal;
  QString claveIcono_;
  QLabel* icono_;
  QLabel* nombre_;
  QLineEdit* campo_;
  QToolButton* visible_;
  QToolButton* bloqueo_;
};

// The sources dock: the elements of the edited scene of the edited canvas,
// topmost first, with the add-source menu and the remove, properties and
// move buttons at its foot. Its only state of its own is the rename in
// progress, which a refresh never ends.
// Thread: main thread.
class PanelFuentes : public Panel {
  Q_OBJECT

 public:
  PanelFuentes(ContextoVentana& contexto, QWidget* padre = nullptr);

  void actualizar();
  std::vector<FilaFuente*> filas() const { return filas_.enOrden(); }
  QLabel* pista() const { return pista_; }
  BotonesLista* botones() const { return botones_; }

  void empezarRenombrar(const Uuid& elemento);
  void confirmarRenombrar();
  const std::optional<Uuid>& renombrando() const { return renombrando_; }

 private:
  friend class FilaFuente;
  void mostrarFila(FilaFuente& fila);
  void conSeleccion(const std::function<void(const Uuid&)>& accion);

  ContextoVentana& contexto_;
  QLabel* pista_;
  BotonesLista* botones_;
  ListaPorId<Uuid, FilaFuente> filas_;
  std::optional<Uuid> renombrando_;
  QString nombre_;
};

}  // namespace travia
