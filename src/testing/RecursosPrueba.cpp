/*
 * Provides loopback ports, throw-away folders, file contents and the build's paths to tests. There
 * are two ways to wait for a server: esperarPuerto connects to it, while esperarEscucha reads the
 * kernel's socket table, so the server sees no connection.
 */
#include "testing/RecursosPrueba.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace travia::pruebas {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Port 0 lets the kernel choose. The port is released on return, so nothing reserves it for the
// caller; PuertoCerrado holds its port instead.
std::uint16_t puertoLibre() {
  asio::io_context ctx;
  asio::ip::tcp::acceptor a(ctx, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Without SO_REUSEADDR on this socket, no other socket may bind the port,
// whatever options that one sets.
PuertoCerrado::PuertoCerrado() {
  // The socket is bound but never listens, so the port stays taken while connections to it are
  // refused.
  descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof a;
  if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&a), &largo) != 0) {
    ::close(descriptor_);
    throw std::runtime_error("bind");
  }
  puerto_ = ntohs(a.sin_port);
}

PuertoCerrado::~PuertoCerrado() { ::close(descriptor_); }

bool esperarPuerto(std::uint16_t puerto, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  asio::io_context ctx;
  while (std::chrono::steady_clock::now() < fin) {
    asio::ip::tcp::socket s(ctx);
    asio::error_code ec;
    s.connect({asio::ip::make_address("127.0.0.1"), puerto}, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

CarpetaTemporal::CarpetaTemporal(const std::string& prefijo) {
  std::random_device azar;
  for (;;) {
    ruta_ = fs::temp_directory_path() / fmt::format("{}-{:08x}", prefijo, azar());
    // create_directory returns false when the folder already exists, so a name clash draws another
    // number; other failures throw.
    if (fs::create_directory(ruta_)) break;
  }
}

CarpetaTemporal::~CarpetaTemporal() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(ruta_, ec);
}

std::string leerArchivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool esperarEscucha(std::uint16_t puerto, std::chrono::milliseconds limite, ProcesoHijo* proceso) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  // Matches a listening row: local port in hexadecimal, empty remote address, state 0A. Port 8080
  // gives ":1F90 00000000:0000 0A". This table lists IPv4 sockets only.
  const std::string buscado = fmt::format(":{:04X} 00000000:0000 0A", puerto);
  while (std::chrono::steady_clock::now() < fin) {
    std::ifstream f("/proc/net/tcp");
    std::string linea;
    while (std::getline(f, linea)) {
      if (linea.find(buscado) != std::string::npos) return true;
    }
    // A zero wait just asks whether the process has ended, which saves waiting out the limit. It
    // also reaps the process, so its exit status is no longer available to the caller.
    if (proceso && proceso->esperar(std::chrono::milliseconds(0))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Only this file is compiled with the paths of the checkout, so every other
// file's compile command is the same in every checkout and the compiler cache
// serves them all.
const fs::path& carpetaFuentes() {
  static const fs::path ruta(TRAVIA_DIR_FUENTES);
  return ruta;
}

const fs::path& carpetaBuild() {
  static const fs::path ruta(TRAVIA_DIR_BUILD);
  return ruta;
}

}  // namespace travia::pruebas
