#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace travia::pruebas {

// A server on 127.0.0.1 and a free port that reads what each client sends first (a TLS hello), answers it
// with fixed bytes and closes: with text, a server of another protocol; with none, one that ends the
// handshake; with an alert, a TLS server that refuses without a reason. Everything runs on its own thread.
// Thread: the public members from any thread.
class ServidorDeUnSaludo {
 public:
  explicit ServidorDeUnSaludo(std::string respuesta);
  ~ServidorDeUnSaludo();

  std::uint16_t puerto() const { return puerto_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t puerto_ = 0;
};

}  // namespace travia::pruebas
