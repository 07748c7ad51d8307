#pragma once

#include <QWidget>

#include <optional>

#include "foundation/Uuid.h"
#include "foundation/documents/DestinoEmision.h"
#include "ui/kit/ListaPorId.h"
#include "ui/kit/Panel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace travia {

struct ContextoVentana;
class Interruptor;

// One destination of the streaming tab: on or off, its name, the canvas it
// receives, its server and its stream key, with the service's warnings for
// that canvas. Every edit but the key is written into the profile at once;
// the key goes only to the system's key store, stored as it is typed. While
// the address has the focus, the warnings keep the space they took.
// Thread: main thread.
class TarjetaDestino : public Panel {
  Q_OBJECT

 public:
  TarjetaDestino(ContextoVentana& contexto, Uuid destino, QWidget* padre = nullptr);

  // Shows the destination as the profile holds it now; a field the operator
  // is typing in keeps its text.
  void mostrar(const DestinoEmision& destino);

  Interruptor* activo() const { return activo_; }
  QLineEdit* nombre() const { return nombre_; }
  QComboBox* lienzo() const { return lienzo_; }
  QComboBox* servidores() const { return servidores_; }
  QLineEdit* servidor() const { return servidor_; }
  QLineEdit* clave() const { return clave_; }
  QPushButton* verClave() const { return ver_; }
  QPushButton* obtenerClave() const { return obtener_; }
  QToolButton* quitar() const { return quitar_; }
  std::vector<QString> avisos() const;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void modificar(const std::function<void(DestinoEmision&)>& cambio);
  void soltarEspacio();

  ContextoVentana& contexto_;
  Uuid id_;
  DestinoEmision destino_;
  Interruptor* activo_;
  QLineEdit* nombre_;
  QLabel* servicio_;
  QComboBox* lienzo_;
  QToolButton* quitar_;
  QComboBox* servidores_;
  QLineEdit* servidor_;
  QLineEdit* clave_;
  QPushButton* ver_;
  QPushButton* obtener_;
  QWidget* cajaAvisos_;
  QVBoxLayout* avisos_;
  QLabel* nota_;
  bool cargando_ = false;
};

// The "Emisión" tab: the destinations as cards, kept by id, and the menu
// that adds one for a catalogue service or a custom server; the page scrolls
// to the card added and focuses its name.
// Thread: main thread.
class AjustesEmision : public QWidget {
  Q_OBJECT

 public:
  explicit AjustesEmision(ContextoVentana& contexto, QWidget* padre = nullptr);
  void actualizar();

  std::vector<TarjetaDestino*> tarjetas() const { return tarjetas_.enOrden(); }
  QPushButton* agregar() const { return agregar_; }
  QLabel* sugerencia() const { return sugerencia_; }

 private:
  void mostrarNueva(TarjetaDestino* tarjeta);

  ContextoVentana& contexto_;
  QPushButton* agregar_;
  QLabel* sugerencia_;
  ListaPorId<Uuid, TarjetaDestino> tarjetas_;
  // The destination just added from the menu, whose card is shown and focused once it exists.
  std::optional<Uuid> agregado_;
};

}  // namespace travia
