#pragma once

#include <string>

namespace travia {

// An audio device as the settings window offers it: for inputs `id` is the
// value the microphone setting stores, for outputs the device's UID.
// Thread: plain value.
struct DispositivoSimple {
  std::string id;
  std::string nombre;

  friend bool operator==(const DispositivoSimple&, const DispositivoSimple&) = default;
};

}  // namespace travia
