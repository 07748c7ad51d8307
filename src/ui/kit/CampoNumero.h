#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

namespace travia {

// A number field in the interface's number form (NumerosInterfaz.h)
// showing at most `decimales` fraction digits and no trailing zeros. What
// is typed is handed over when editing finishes (Return or leaving the
// field); text that does not read as a finite number is
// replaced by the value shown before, and nothing is handed over.
// Thread: main thread.
class CampoNumero : public QLineEdit {
  Q_OBJECT

 public:
  explicit CampoNumero(int decimales, QWidget* padre = nullptr);
  ~CampoNumero() override;

  // Shows the value, unless the user is typing in the field.
  void establecerValor(double valor);
  double valor() const { return valor_; }

  QString formatear(double valor) const;
  std::optional<double> leer(const QString& texto) const;

  std::function<void(double)> alConfirmar;

 private:
  void confirmar();

  int decimales_;
  double valor_ = 0;
};

}  // namespace travia
