#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

namespace travia {

// A number field in the interface's number form (NumerosInterfaz.h)
// showing at most `decimales` fraction digits and no trailing zeros; with
// none it is a field of whole numbers, where thousands may be typed grouped.
// What is typed is handed over when editing finishes (Return or leaving the
// field); text that does not read as a finite number is replaced by the value
// shown before, nothing is handed over, and the field's hint (its tooltip,
// the form it reads) shows beside it.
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

  // The form the field reads, with an example in the interface language.
  QString pista() const;

  std::function<void(double)> alConfirmar;

 protected:
  bool event(QEvent* evento) override;
  void keyReleaseEvent(QKeyEvent* evento) override;

 private:
  void confirmar();
  void mostrarPista();

  int decimales_;
  double valor_ = 0;
  bool pistaPendiente_ = false;  // a refused number's hint, to show again once its key is let go
};

}  // namespace travia
