#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "streaming/rtmp/MensajeRTMP.h"
#include "streaming/rtmp/ValorAMF0.h"

namespace travia::pruebas {

// A scripted RTMP server on 127.0.0.1 and a free port. It answers the
// handshake as told, reassembles what the client sends, records every byte and
// message per connection, and hands each message to a script that replies
// with canned bytes. Everything runs on its own thread.
// Thread: the public members from any thread; the script and Sesion on the
// server's thread.
class ServidorRTMPFalso {
 public:
  enum class Saludo {
    normal,   // S0 S1 S2 at once after C0 C1
    unoAUno,  // S0 S1 one byte at a time, then S2
    goteo,    // S0 S1 S2 one byte every 20 ms, as a server that stalls mid-handshake
    ninguno,  // accepts and never answers
  };

  class Sesion {
   public:
    int indice() const { return indice_; }
    // False once the client is gone (a blocked write ends when the client closes).
    bool enviarCrudo(const Bytes& b);
    // Sends the bytes one at a time, one per interval, without holding the server's thread.
    void gotear(Bytes b, std::chrono::milliseconds intervalo);
    void enviarMensaje(const MensajeRTMP& m, std::uint8_t canal = 3);
    void enviarComando(const std::vector<ValorAMF0>& valores, std::uint32_t flujo = 0, std::uint8_t canal = 3);
    void responderResultado(double transaccion, std::vector<ValorAMF0> resto);
    void responderEstado(const std::string& code, const std::string& level = "status",
                         const std::string& description = "");
    void cerrar();           // ends in order: sends its end, then drains until the client closes
    void cortar();           // drops the connection with a reset, as a crashed peer does
    void dejarDeLeer();      // lets the client's sends pile up in the kernel
    void volverALeer();      // reads again, from where it stopped
    // Replies of an ordinary server: connect, createStream (stream id 1) and publish.
    void responderComoServidor(const MensajeRTMP& m);

   private:
    friend class ServidorRTMPFalso;
    struct Estado;
    std::shared_ptr<Estado> e_;
    int indice_ = 0;
  };

  using Guion = std::function<void(Sesion&, const MensajeRTMP&)>;

  static Guion guionNormal();

  explicit ServidorRTMPFalso(Guion guion, Saludo saludo = Saludo::normal, Bytes s0s1 = {});
  ~ServidorRTMPFalso();

  std::uint16_t puerto() const { return puerto_; }
  int conexiones() const;
  // How the client ended a connection, as far as the server has read it.
  enum class Fin { abierta, cerrada, reiniciada };
  Fin fin(int conexion) const;
  std::vector<MensajeRTMP> mensajes(int conexion) const;
  Bytes crudo(int conexion) const;
  // Commands (AMF0 values) the client sent on one connection, in order.
  std::vector<std::vector<ValorAMF0>> comandos(int conexion) const;
  // True once the condition holds; checked whenever the server records something, bounded by limite.
  bool esperar(const std::function<bool()>& condicion, std::chrono::milliseconds limite = std::chrono::seconds(30)) const;
  // Receive buffer of the connections accepted from now on: small, a server that stops reading stops
  // acknowledging at once, as a blackholed one does, instead of taking megabytes first.
  void limitarRecepcion(int bytes);
  // Closes the listener and every connection; later connections are refused.
  void detener();
  // Runs fn on the server's thread with the session of that connection.
  void enSesion(int conexion, std::function<void(Sesion&)> fn);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t puerto_ = 0;
};

}  // namespace travia::pruebas
