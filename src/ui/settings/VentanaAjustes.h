#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>

class QScrollArea;

namespace travia {

struct ContextoVentana;

// The content of the settings sheet (its tabs); the main window frames it
// with the "Cerrar" bar and opens and closes it from the engine's
// `mostrarAjustes`.
// Thread: main thread.
QWidget* crearVentanaAjustes(ContextoVentana& contexto, QWidget* padre);

// One tab of the sidebar: icon and title on a block filled with the accent
// while selected; its whole row answers clicks.
// Thread: main thread.
class BotonPestana : public QAbstractButton {
  Q_OBJECT

 public:
  BotonPestana(const QString& icono, QWidget* padre);
  void establecerSeleccionada(bool s);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  QString icono_;
  bool seleccionada_ = false;
};

// The settings window: a fixed sidebar of five tabs and the chosen tab's
// settings in a scrolling area. Each new window starts on "Emisión"; a
// language change rebuilds the titles and the tab (deferred, since the
// change comes from a control inside it) and keeps the chosen tab.
// Thread: main thread.
class VentanaAjustes : public QWidget {
  Q_OBJECT

 public:
  static constexpr int numeroPestanas = 5;

  VentanaAjustes(ContextoVentana& contexto, QWidget* padre = nullptr);

  int pestana() const { return pestana_; }
  void elegir(int pestana);
  BotonPestana* boton(int i) const { return botones_[static_cast<std::size_t>(i)]; }
  // The content shown now (replaced on a tab switch or a language change).
  QWidget* contenido() const { return contenido_; }

 private:
  void construir();

  ContextoVentana& contexto_;
  std::array<BotonPestana*, numeroPestanas> botones_{};
  QScrollArea* area_;
  QWidget* contenido_ = nullptr;
  int pestana_ = 0;
};

}  // namespace travia
