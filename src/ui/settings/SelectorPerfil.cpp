/*
 * Fills the combo box from rows and reports a pick as that row's stored value. mostrar rebuilds
 * the rows just when a text or value differs, holding cargando_ up meanwhile so that nothing is
 * written.
 */
#include "ui/settings/SelectorPerfil.h"

namespace travia {

SelectorPerfil::SelectorPerfil(std::function<void(const QString&)> escribir, QWidget* padre)
    : QComboBox(padre), escribir_(std::move(escribir)) {
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Only the operator's pick writes: a refresh that reselects must not save.
  connect(this, &QComboBox::activated, this, [this](int i) {
    if (!cargando_ && i >= 0) escribir_(itemData(i).toString());
  });
}

void SelectorPerfil::mostrar(const std::vector<Fila>& filas, const QString& actual) {
  cargando_ = true;
  bool iguales = count() == static_cast<int>(filas.size());
  for (int i = 0; iguales && i < count(); ++i) {
    const auto& f = filas[static_cast<std::size_t>(i)];
    iguales = itemText(i) == f.texto && itemData(i).toString() == f.valor;
  }
  if (!iguales) {
    clear();
    for (const Fila& f : filas) addItem(f.texto, f.valor);
  }
  // Needed even after a rebuild, since adding to an empty box selects its first row. findData
  // gives -1 when no row matches, which clears the selection.
  setCurrentIndex(findData(actual));
  cargando_ = false;
}

}  // namespace travia
