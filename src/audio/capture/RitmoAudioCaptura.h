#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "foundation/BloqueAudio.h"
#include "platform/queues/ColaSerie.h"

namespace travia {

// Releases converted blocks that a decoder produced early and in bursts one
// piece at a time, when the media clock reaches each piece's time less
// `anticipo`, so a mixer channel receives them close to the time they carry.
// Pieces hold at most 1024 samples; at most 240 wait, the oldest dropped first.
// Thread: every member from any thread; the work, the 5 ms timer and
// `entregar` run on the queue "quelmara.captura.ritmo", in call order, with
// real-time priority where the process may take it.
class RitmoAudioCaptura : public std::enable_shared_from_this<RitmoAudioCaptura> {
 public:
  using Entregar = std::function<void(const BloqueAudio&)>;
  using FuenteTiempo = std::function<double()>;

  static constexpr std::int64_t muestrasPorPieza = 1024;
  static constexpr std::size_t piezasMaximas = 240;
  static constexpr double periodo = 0.005;

  // A null clock means Reloj::ahora.
  static std::shared_ptr<RitmoAudioCaptura> crear(FuenteTiempo reloj = nullptr);
  ~RitmoAudioCaptura();
  RitmoAudioCaptura(const RitmoAudioCaptura&) = delete;
  RitmoAudioCaptura& operator=(const RitmoAudioCaptura&) = delete;

  // Cuts the block into pieces, queues them and releases what is due.
  void encolar(BloqueAudio bloque);
  // Drops every waiting piece; the timer keeps running.
  void vaciar();
  // Drops every waiting piece and stops the timer.
  void detener();

  void establecerEntregar(Entregar entregar);

 private:
  explicit RitmoAudioCaptura(FuenteTiempo reloj);
  void tic();

  const FuenteTiempo reloj_;
  plataforma::ColaSerie cola_{"quelmara.captura.ritmo"};
  // Touched only on cola_.
  std::deque<BloqueAudio> pendientes_;
  plataforma::TemporizadorRepetido temporizador_;
  double anticipo_ = 0.02;
  Entregar entregar_;
};

}  // namespace travia
