#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

#include "foundation/ValorAjuste.h"

namespace travia {

// The reading rule every filter and transition shares: the stored value when
// it is of the reader's kind, else the type's default when that is, else 0,
// false, empty text or transparent black. Kinds are never converted: "400"
// stored under a number key falls back to the default.
// Thread: any thread.
double numAjusteComposicion(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                            std::string_view clave);
bool boolAjusteComposicion(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                           std::string_view clave);
std::string textoAjusteComposicion(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                                   std::string_view clave);
std::uint32_t colorAjusteComposicion(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                                     std::string_view clave);

// `base` with every entry of `encima` written over it, unknown keys included.
DiccionarioAjustes superponerAjustes(DiccionarioAjustes base, const DiccionarioAjustes& encima);

// What video filters and transitions share: an identity, a display name,
// settings read by the rule above, and class-level data (type id, display
// name, defaults, schema) that each type publishes as static members
// (kTipoID, kNombreTipo, ajustesPorDefectoTipo(), propiedadesTipo()) and
// answers through the virtual accessors (see DeTipoComposicion).
// Thread: under cerrojoComposicion wherever it is shared; no lock of its own.
class ConAjustesComposicion {
 public:
  virtual ~ConAjustesComposicion();
  ConAjustesComposicion(const ConAjustesComposicion&) = delete;
  ConAjustesComposicion& operator=(const ConAjustesComposicion&) = delete;

  virtual std::string_view tipoID() const { return {}; }
  virtual std::string_view nombreTipo() const { return {}; }
  virtual DiccionarioAjustes ajustesPorDefecto() const { return {}; }
  virtual std::vector<DescripcionAjusteCaptura> propiedades() const { return {}; }
  // The ranges of the type's number rows, worked out once per type.
  virtual const RangosAjustes& rangos() const;

  const std::string& id() const { return id_; }
  std::string nombre;

  const DiccionarioAjustes& ajustes() const { return ajustes_; }
  // Always followed by actualizar(), also for an equal dictionary.
  void establecerAjustes(DiccionarioAjustes ajustes);
  // Rebuilds what the type derives from its settings.
  virtual void actualizar() {}

  // Held to the range the key's number row offers (NaN: the type's default),
  // so that no filter or transition meets a number its form could not give.
  double num(std::string_view clave) const;
  bool booleano(std::string_view clave) const;
  std::string texto(std::string_view clave) const;
  std::uint32_t color(std::string_view clave) const;

  // An instance of T with its type's name and defaults, `ajustes` written
  // over them, and actualizar() run on the finished settings (a constructor
  // cannot reach the type's own actualizar).
  template <class T>
  static std::shared_ptr<T> crear(const DiccionarioAjustes& ajustes = {}) {
    auto t = std::make_shared<T>();
    t->inicializar(ajustes);
    return t;
  }

 protected:
  ConAjustesComposicion();

 private:
  void inicializar(const DiccionarioAjustes& encima);

  std::string id_;
  DiccionarioAjustes ajustes_;
};

// Class-level answers from the static members of a type.
template <class Derivada, class Base>
class DeTipoComposicion : public Base {
 public:
  std::string_view tipoID() const override { return Derivada::kTipoID; }
  std::string_view nombreTipo() const override { return Derivada::kNombreTipo; }
  DiccionarioAjustes ajustesPorDefecto() const override { return Derivada::ajustesPorDefectoTipo(); }
  std::vector<DescripcionAjusteCaptura> propiedades() const override { return Derivada::propiedadesTipo(); }
  const RangosAjustes& rangos() const override {
    static const RangosAjustes r = rangosEsquema(Derivada::propiedadesTipo());
    return r;
  }
  static DiccionarioAjustes ajustesPorDefectoTipo() { return {}; }
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo() { return {}; }
};

}  // namespace travia
