#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>
#include <utility>

namespace travia {

// A number field in the interface's number form (NumerosInterfaz.h)
// showing at most `decimales` fraction digits and no trailing zeros; with
// none it is a field of whole numbers, where thousands may be typed grouped.
// What is typed is handed over when editing finishes (Return or leaving the
// field); text that does not read as a finite number is replaced by the value
// shown before, nothing is handed over, and the field's hint (its tooltip,
// the form it reads) shows beside it. A field given a range says so, with the
// range, when a number typed outside it is handed over, since its owner keeps
// it within. Return after typing confirms the field alone: the window it sits
// in does not take the key as its own (closing it) before that word is read.
// Thread: main thread.
class CampoNumero : public QLineEdit {
  Q_OBJECT

 public:
  explicit CampoNumero(int decimales, QWidget* padre = nullptr);
  ~CampoNumero() override;

  // Shows the value, unless the user is typing in the field.
  void establecerValor(double valor);
  double valor() const { return valor_; }

  // The range its owner clamps a number to.
  void establecerRango(double minimo, double maximo);

  QString formatear(double valor) const;
  std::optional<double> leer(const QString& texto) const;

  // The form the field reads, with an example in the interface language.
  QString pista() const;
  // What a number typed outside the range became; empty without a range.
  QString avisoRango() const;

  std::function<void(double)> alConfirmar;
  // The word said on handing over (a refusal's hint, the range a number was
  // clamped to), for an owner that keeps it in sight after the tooltip goes;
  // empty once a typed number is taken as it is.
  std::function<void(const QString&)> alAvisar;

 protected:
  bool event(QEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;
  void keyReleaseEvent(QKeyEvent* evento) override;

 private:
  void confirmar();
  void avisar(const QString& texto);

  int decimales_;
  double valor_ = 0;
  std::optional<std::pair<double, double>> rango_;
  QString avisoPendiente_;  // a refusal's or a clamp's word, to show again once its key is let go
};

}  // namespace travia
