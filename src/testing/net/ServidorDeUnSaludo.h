#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace travia::pruebas {

// A server on 127.0.0.1 and a free port that reads what each client sends first (a TLS hello) and answers it
// with fixed bytes: with text, a server of another protocol; with an alert, a TLS server that refuses without
// a reason. It then waits for the client to hang up, so the answer is read before the connection ends. With
// no bytes it ends the connection at once, with a reset when asked: a server that drops the handshake; with
// `sinLeer` as well it ends it as soon as it accepts it, before the hello can arrive, so the reset meets the
// client while it writes its hello. Everything runs on its own thread.
// Thread: the public members from any thread.
class ServidorDeUnSaludo {
 public:
  explicit ServidorDeUnSaludo(std::string respuesta, bool reiniciar = false, bool sinLeer = false);
  ~ServidorDeUnSaludo();

  std::uint16_t puerto() const { return puerto_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t puerto_ = 0;
};

}  // namespace travia::pruebas
