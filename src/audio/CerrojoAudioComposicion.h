#pragma once

#include <mutex>
#include <utility>

namespace travia {

// Short non-recursive lock over audio state shared between threads. Held only
// for copies in and out, never around a call into another component.
// Thread: any thread.
class CerrojoAudioComposicion {
 public:
  CerrojoAudioComposicion() = default;
  CerrojoAudioComposicion(const CerrojoAudioComposicion&) = delete;
  CerrojoAudioComposicion& operator=(const CerrojoAudioComposicion&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() noexcept { mutex_.unlock(); }

  template <typename F>
  decltype(auto) con(F&& f) {
    std::lock_guard guardia(*this);
    return std::forward<F>(f)();
  }

 private:
  std::mutex mutex_;
};

}  // namespace travia
