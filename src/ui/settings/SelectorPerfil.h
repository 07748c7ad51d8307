#pragma once

#include <QComboBox>
#include <QString>

#include <functional>
#include <vector>

namespace travia {

// A picker over fixed rows of (shown text, stored value) bound to one value
// of the profile: the row whose value equals the stored one is selected,
// none when no row matches (the stored value is kept until the operator
// picks a row), and a pick calls `escribir` with the row's value. Rows can
// be replaced (device lists arrive later) without writing anything.
// Thread: main thread.
class SelectorPerfil : public QComboBox {
  Q_OBJECT

 public:
  struct Fila {
    QString texto;
    QString valor;
  };

  SelectorPerfil(std::function<void(const QString&)> escribir, QWidget* padre = nullptr);

  // Shows `filas` with the row of `actual` selected.
  void mostrar(const std::vector<Fila>& filas, const QString& actual);

 private:
  std::function<void(const QString&)> escribir_;
  bool cargando_ = false;
};

}  // namespace travia
