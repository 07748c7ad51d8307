#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

class QWidget;

namespace travia {

struct PeticionArchivos;

// What a row's control uses of its settings editor: the current value of a
// key, the two ways to write one, the loaded option lists, the button action
// and the blocking pickers.
// Thread: main thread.
class AccesoEditorAjustes {
 public:
  // The setting's own entry, else the default's; null with neither.
  virtual const ValorAjuste* valorActual(const std::string& clave) const = 0;
  // The write rule: the whole dictionary with the key set, then, with
  // `recarga`, a new pass over the option lists.
  virtual void poner(const std::string& clave, ValorAjuste valor, bool recarga) = 0;
  // The same write that never reloads (colour and file-list rows).
  virtual void ponerDirecto(const std::string& clave, ValorAjuste valor) = 0;
  virtual const std::vector<OpcionAjusteCaptura>* listaCargada(const std::string& clave) const = 0;
  virtual void pulsarBoton(const std::string& clave) = 0;
  virtual QStringList elegirArchivos(const PeticionArchivos& peticion) = 0;
  virtual std::optional<QColor> elegirColor(const QColor& inicial, bool alfa) = 0;
  // A control's own word under its row (ControlAjuste::aviso) changed.
  virtual void avisoCambiado() = 0;

 protected:
  ~AccesoEditorAjustes() = default;
};

// The control of one schema row, in the row's control column. It keeps no
// value of its own: refrescar() shows what the editor holds now.
// Thread: main thread.
class ControlAjuste {
 public:
  virtual ~ControlAjuste() = default;
  virtual QWidget* widget() const = 0;
  virtual void refrescar() = 0;
  // What the control has to say under its row about the last thing typed
  // into it (a number brought within range); empty when nothing.
  virtual QString aviso() const { return {}; }
};

// The control the row's kind asks for. Text, number, list, checkbox, button
// and font controls are built here; colour, file, folder and file-list
// controls by crearControlArchivoOColor.
std::unique_ptr<ControlAjuste> crearControlAjuste(const DescripcionAjusteCaptura& fila, AccesoEditorAjustes& editor,
                                                  QWidget* padre);
// Null for any other kind.
std::unique_ptr<ControlAjuste> crearControlArchivoOColor(const DescripcionAjusteCaptura& fila,
                                                         AccesoEditorAjustes& editor, QWidget* padre);

}  // namespace travia
