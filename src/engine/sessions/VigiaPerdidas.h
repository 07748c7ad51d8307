#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace travia {

// Watches running totals of what never reached the audience (a channel's late
// or dropped samples, a canvas's skipped or encoder-dropped frames), each under
// its own key, and tells once when a loss has gone on for more than a second:
// it kept growing over more than a second of observations, or it lost a
// second's worth at once. A key that has lost nothing for a minute may be told
// again. The first observation of a key is its baseline, so losses from before
// the watch began are not counted.
// Thread: the owner's (the engine's main queue).
class VigiaPerdidas {
 public:
  // `total`: the key's running count; `porSegundo`: how many of them make a
  // second (48000 samples, a canvas's frame rate); `ahora`: seconds on any
  // steady clock. True when the operator is to be told now.
  bool observar(const std::string& clave, std::int64_t total, double porSegundo, double ahora);

 private:
  struct Estado {
    std::int64_t total = 0;
    double visto = 0;              // time of the last observation
    std::optional<double> inicio;  // the running loss began after this observation
    double perdido = 0;
    double ultimaPerdida = 0;
    bool avisado = false;
  };
  std::map<std::string, Estado> claves_;
};

}  // namespace travia
