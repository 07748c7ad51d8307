#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/CerrojoAudioComposicion.h"
#include "foundation/ValorAjuste.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class ContextoFiltroAudio;
struct DescripcionAjusteCaptura;

// Base of every audio filter: one instance per saved filter, processing one
// channel's quantum in place before its gain and balance.
// Thread: procesar on the mixer queue only (the mixer goes through
// procesarCuanto, which checks it in debug builds); nombre, activo and ajustes may be
// replaced from the main thread meanwhile (a reader sees the old or the new
// value, never a torn one).
class FiltroAudioComposicion {
 public:
  // What a filter type is, independent of any instance.
  struct Tipo {
    std::string_view tipoID;
    std::string_view nombreTipo;
    const DiccionarioAjustes& (*ajustesPorDefecto)();
    std::vector<DescripcionAjusteCaptura> (*propiedades)();
    std::shared_ptr<FiltroAudioComposicion> (*crear)();
  };

  virtual ~FiltroAudioComposicion();
  FiltroAudioComposicion(const FiltroAudioComposicion&) = delete;
  FiltroAudioComposicion& operator=(const FiltroAudioComposicion&) = delete;

  virtual const Tipo& tipo() const = 0;

  const std::string& id() const noexcept { return id_; }
  std::string nombre() const;
  void establecerNombre(std::string nombre);
  bool activo() const noexcept { return activo_.load(std::memory_order_acquire); }
  void establecerActivo(bool activo) noexcept { activo_.store(activo, std::memory_order_release); }

  DiccionarioAjustes ajustes() const;
  // Every assignment, whole or of one key, is followed by actualizar().
  void establecerAjustes(DiccionarioAjustes ajustes);
  void establecerAjuste(const std::string& clave, ValorAjuste valor);

  virtual void actualizar() {}
  virtual void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto);
  // procesar on the one audio sequence that owns the filter's running state
  // (envelopes, delay lines), which a second sequence running the same
  // instance would trample unseen.
  void procesarCuanto(float* l, float* r, int n, ContextoFiltroAudio& contexto);
  // Delay the filter adds to the signal; the mixer does not compensate it.
  virtual std::int64_t latenciaMuestras() const { return 0; }

  // The stored value of the reader's kind, else the type's default of that
  // kind, else 0, false or "". Never converts between kinds.
  double num(std::string_view clave) const;
  bool booleano(std::string_view clave) const;
  std::string texto(std::string_view clave) const;

  // A new instance of F: its defaults, overlaid by `ajustes` when given (keys
  // the type does not know are kept as they are).
  template <class F>
  static std::shared_ptr<F> crear(const DiccionarioAjustes* ajustes = nullptr) {
    auto filtro = std::make_shared<F>();
    if (ajustes) filtro->superponer(*ajustes);
    filtro->actualizar();
    return filtro;
  }

 protected:
  explicit FiltroAudioComposicion(const Tipo& tipo);

 private:
  void superponer(const DiccionarioAjustes& ajustes);
  std::shared_ptr<const DiccionarioAjustes> instantanea() const;
  template <typename T, typename Leer>
  T leer(std::string_view clave, T porDefecto, Leer leerCaso) const;

  const std::string id_;
  mutable CerrojoAudioComposicion cerrojo_;
  std::string nombre_;                                // under cerrojo_
  std::shared_ptr<const DiccionarioAjustes> ajustes_;  // under cerrojo_; swapped whole
  std::atomic<bool> activo_{true};
  TRAVIA_VERIFICADOR_SECUENCIA(secuenciaAudio_);
};

// Gives a filter class F its class-level data through static members
// F::tipoID, F::nombreTipo, F::ajustesPorDefecto() and F::propiedades().
template <class F>
class FiltroAudioDe : public FiltroAudioComposicion {
 public:
  static const Tipo& tipoDe() {
    static const Tipo t{F::tipoID, F::nombreTipo, &F::ajustesPorDefecto, &F::propiedades,
                        []() -> std::shared_ptr<FiltroAudioComposicion> { return crear<F>(); }};
    return t;
  }
  const Tipo& tipo() const override { return tipoDe(); }

 protected:
  FiltroAudioDe() : FiltroAudioComposicion(tipoDe()) {}
};

}  // namespace travia
