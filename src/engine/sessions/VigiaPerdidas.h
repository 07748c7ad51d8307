#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace travia {

// Watches running totals of what never reached the audience (a channel's late
// or dropped samples, a canvas's skipped or encoder-dropped frames), each under
// its own key, and tells once when a loss matters: it kept growing over more
// than a second of observations, it lost a second's worth at once, or it lost
// a steady share of everything (5 %) over the last seconds, however the loss
// came in bursts. The warning stands until the key has lost nothing for a
// whole window; after that it may be told again. The first observation of a
// key is its baseline, so losses from before the watch began are not counted.
// Thread: the owner's (the engine's main queue).
class VigiaPerdidas {
 public:
  // `total`: the key's running count; `porSegundo`: how many of them make a
  // second (48000 samples, a canvas's frame rate); `ahora`: seconds on any
  // steady clock. True when the operator is to be told now.
  bool observar(const std::string& clave, std::int64_t total, double porSegundo, double ahora);
  // Whether the key's warning was told and its loss has not stopped since.
  bool avisoVigente(const std::string& clave) const;
  // The key's next observation is a new baseline, and its warning is over.
  void olvidar(const std::string& clave);

 private:
  struct Estado {
    std::int64_t total = 0;
    double visto = 0;              // time of the last observation
    std::optional<double> inicio;  // when the running loss began
    double perdido = 0;
    double ultimaPerdida = 0;
    bool avisado = false;
    // (time, total) of the observations that reach back one window.
    std::deque<std::pair<double, std::int64_t>> historia;
  };
  static bool cuotaSuperada(const Estado& e, double porSegundo, double ahora);
  std::map<std::string, Estado> claves_;
};

}  // namespace travia
