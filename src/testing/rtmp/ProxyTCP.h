#pragma once

#include <cstdint>
#include <memory>

namespace travia::pruebas {

// A TCP relay on 127.0.0.1 and a free port to a local port. Paused, it stops reading from its clients and
// so stops forwarding: with its small receive buffer a client's sends are soon acknowledged no more, as when
// a firewall drops a destination's packets, while the connection itself stays up; a connection made
// meanwhile is accepted and stalls the same way. Every connection lives until its ends close it, so what
// a client sent before a pause reaches the server once the relay goes on, as after a network outage.
// Everything runs on its own thread.
// Thread: the public members from any thread.
class ProxyTCP {
 public:
  explicit ProxyTCP(std::uint16_t destino);
  ~ProxyTCP();

  std::uint16_t puerto() const { return puerto_; }
  void pausar();
  void reanudar();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t puerto_ = 0;
};

}  // namespace travia::pruebas
