#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"
#include "foundation/Senal.h"
#include "ui/settings/CargaListasAjustes.h"
#include "ui/settings/ControlesAjuste.h"

class QLabel;
class QVBoxLayout;

namespace travia {

struct Costuras;

// Where an editor's settings live: read whole, written whole. The owner
// stores each write wherever the edited object is kept; the editor relies
// only on the next read returning what was last written.
// Thread: plain value, called on the main thread.
struct EnlaceAjustes {
  std::function<DiccionarioAjustes()> leer;
  std::function<void(DiccionarioAjustes)> escribir;
};

// The one editor of every settings schema (a source's, a filter's): one
// labelled row per visible schema row, each with the control its kind asks
// for, every change written straight through the binding. Rows whose options
// come from the machine get their lists loaded while the editor is on
// screen (CargaListasAjustes), with the warning a list brings under its row,
// or else the row's control's own word (a number brought within range).
// It keeps no copy of the settings and has no apply or cancel of its own.
// Thread: main thread.
class EditorAjustes : public QWidget, private AccesoEditorAjustes {
 public:
  using Accion = std::function<void(const std::string& clave)>;

  EditorAjustes(Costuras& costuras, std::vector<DescripcionAjusteCaptura> propiedades, EnlaceAjustes ajustes,
                DiccionarioAjustes porDefecto, Accion accion, QWidget* padre = nullptr,
                CargaListasAjustes::Consulta consulta = &CatalogoFuentes::opciones);
  ~EditorAjustes() override;

  // Another schema, binding and defaults in the same editor: the loaded
  // lists, warnings and version stay, and no pass starts for it.
  void cambiar(std::vector<DescripcionAjusteCaptura> propiedades, EnlaceAjustes ajustes, DiccionarioAjustes porDefecto);
  // Shows the settings as they are now (a change made elsewhere).
  void refrescar();

  // The write rule: the dictionary with the key set, written whole; with
  // `recarga` the version moves on and a new pass over the lists starts.
  void poner(const std::string& clave, ValorAjuste valor, bool recarga) override;
  int version() const { return version_; }
  const CargaListasAjustes& listas() const { return carga_; }

  // The row of a key (label and control), its control and its warning line;
  // null for a key the schema lacks.
  QWidget* fila(const std::string& clave) const;
  QWidget* control(const std::string& clave) const;
  QLabel* aviso(const std::string& clave) const;

 protected:
  void showEvent(QShowEvent* evento) override;
  void hideEvent(QHideEvent* evento) override;

 private:
  struct Fila {
    DescripcionAjusteCaptura descripcion;
    QWidget* linea = nullptr;
    // Owned by `linea`, so it lives exactly as long as the widgets whose
    // signals reach it, even while an old row waits for deleteLater.
    ControlAjuste* control = nullptr;
    QLabel* aviso = nullptr;
  };

  void construir();
  void programarRefresco();
  // Each row's warning line: its list's warning, else its control's word.
  void mostrarAvisos();
  const Fila* buscar(const std::string& clave) const;

  // AccesoEditorAjustes
  const ValorAjuste* valorActual(const std::string& clave) const override;
  void ponerDirecto(const std::string& clave, ValorAjuste valor) override;
  const std::vector<OpcionAjusteCaptura>* listaCargada(const std::string& clave) const override;
  void pulsarBoton(const std::string& clave) override;
  QStringList elegirArchivos(const PeticionArchivos& peticion) override;
  std::optional<QColor> elegirColor(const QColor& inicial, bool alfa) override;
  void avisoCambiado() override;

  Costuras& costuras_;
  std::vector<DescripcionAjusteCaptura> propiedades_;
  EnlaceAjustes ajustes_;
  DiccionarioAjustes porDefecto_;
  Accion accion_;
  // The settings as last read, which every control shows.
  DiccionarioAjustes actuales_;
  int version_ = 0;
  CargaListasAjustes carga_;
  std::vector<Fila> filas_;
  QVBoxLayout* columna_;
  bool refrescoPendiente_ = false;
  // Set while the editor is destroyed: a field that loses its focus on the
  // way out writes nothing.
  bool cerrando_ = false;
  Conexion idioma_;
};

}  // namespace travia
