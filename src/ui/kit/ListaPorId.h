#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace travia {

// Rows of a dock kept by id in a vertical layout: a refresh only adds the
// rows of new ids, removes those of gone ids and moves the rest into order,
// so a row's own state (a rename in progress, an open popover, focus)
// survives every refresh. Rows are placed from index 0; whatever else the
// layout holds stays after them.
// Thread: main thread.
template <class Clave, class Fila>
class ListaPorId {
 public:
  explicit ListaPorId(QVBoxLayout* capa = nullptr) : capa_(capa) {}

  // Brings the rows to `claves`, in that order, building a missing one with
  // `crear`. `sigue` may reject a row kept under the same id (its object was
  // replaced), which is then built again.
  void sincronizar(const std::vector<Clave>& claves, const std::function<Fila*(const Clave&)>& crear,
                   const std::function<bool(const Clave&, Fila*)>& sigue = {}) {
    const std::set<Clave> vigentes(claves.begin(), claves.end());
    for (auto it = filas_.begin(); it != filas_.end();) {
      if (vigentes.contains(it->first) && (!sigue || sigue(it->first, it->second))) {
        ++it;
        continue;
      }
      capa_->removeWidget(it->second);
      it->second->hide();
      // Later, not now: the refresh may come from inside this row's own handler.
      it->second->deleteLater();
      it = filas_.erase(it);
    }
    int indice = 0;
    for (const Clave& c : claves) {
      auto [it, nueva] = filas_.try_emplace(c, nullptr);
      if (nueva) it->second = crear(c);
      if (capa_->indexOf(it->second) != indice) {
        capa_->removeWidget(it->second);
        capa_->insertWidget(indice, it->second);
      }
      ++indice;
    }
  }

  Fila* fila(const Clave& c) const {
    const auto it = filas_.find(c);
    return it == filas_.end() ? nullptr : it->second;
  }
  // The rows in the order shown.
  std::vector<Fila*> enOrden() const {
    std::vector<Fila*> r;
    for (int i = 0; i < capa_->count(); ++i) {
      if (auto* f = qobject_cast<Fila*>(capa_->itemAt(i)->widget())) r.push_back(f);
    }
    return r;
  }

 private:
  QVBoxLayout* capa_;
  std::map<Clave, Fila*> filas_;
};

}  // namespace travia
