#pragma once

#include <chrono>
#include <thread>

namespace travia::pruebas {

// Polls until the condition holds; false when the limit passed first. For
// what another thread or process does where nothing reports it: the limit
// bounds the wait, the polling does not pace the test. A condition that is
// costly to check (one that starts a process) asks for a longer `paso`.
// Thread: the test's thread.
template <class F>
bool esperarQue(F&& condicion, std::chrono::milliseconds limite = std::chrono::seconds(60),
                std::chrono::milliseconds paso = std::chrono::milliseconds(5)) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!condicion()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    std::this_thread::sleep_for(paso);
  }
  return true;
}

}  // namespace travia::pruebas
