#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace travia::plataforma {

// What the page view's QML reports, handed on to plain callbacks. The page
// itself cannot reach this object: only the view's own handlers hold it.
// Thread: the Qt application's thread.
class ReceptorPaginaWeb final : public QObject {
  Q_OBJECT

 public:
  std::function<void(int estado, int codigo, const QString& texto)> alCargar;
  std::function<void()> alTerminarProceso;
  std::function<void(int id, const QString& json)> alResultado;

 public Q_SLOTS:
  void carga(int estado, int codigo, const QString& texto);
  void procesoTerminado();
  void resultado(int id, const QString& json);
};

}  // namespace travia::plataforma
