#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/BloqueAudio.h"

namespace travia {

// A diagnostic tally of a stream of captured blocks: counts, level and peak,
// gaps between blocks and how far each block's time runs ahead of the media
// clock on arrival, summed up in one Spanish line.
// Thread: any thread; every member takes the meter's lock.
class MedidorAudioCaptura {
 public:
  using FuenteTiempo = std::function<double()>;

  // A null clock means Reloj::ahora.
  explicit MedidorAudioCaptura(FuenteTiempo reloj = nullptr);

  void registrar(const BloqueAudio& bloque);

  // −200 without samples, and for a level that is not a number.
  double rmsDB() const;
  // 0 until more than one block has arrived over more than 0.5 s.
  double muestrasPorSegundo() const;
  std::string resumen() const;

  std::int64_t bloques() const;
  std::int64_t muestras() const;
  float pico() const;
  double maxHueco() const;

 private:
  double rmsDBSinCerrojo() const;
  double muestrasPorSegundoSinCerrojo() const;

  const FuenteTiempo reloj_;
  mutable std::mutex cerrojo_;
  std::int64_t bloques_ = 0;
  std::int64_t muestras_ = 0;
  double sumaCuadrados_ = 0;
  float pico_ = 0;
  std::optional<double> primerTiempo_;
  double ultimoFin_ = 0;
  double primerReloj_ = 0;
  double ultimoReloj_ = 0;
  double primerAdelanto_ = 0;
  double ultimoAdelanto_ = 0;
  double maxHueco_ = 0;
  double adelantoMax_ = -std::numeric_limits<double>::infinity();
  double adelantoMin_ = std::numeric_limits<double>::infinity();
};

}  // namespace travia
