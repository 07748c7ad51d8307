#include "platform/video/MemoriaSinHerencia.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/video/PoolBuffers.h"

namespace travia::plataforma {
namespace {

// Minor page faults the calling thread takes while it writes one byte in
// every page of the memory.
long fallosAlEscribir(std::uint8_t* datos, std::size_t bytes) {
  const auto pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  rusage antes{};
  rusage despues{};
  ::getrusage(RUSAGE_THREAD, &antes);
  auto* escribible = static_cast<volatile std::uint8_t*>(datos);
  for (std::size_t i = 0; i < bytes; i += pagina) escribible[i] = static_cast<std::uint8_t>(escribible[i] + 1);
  ::getrusage(RUSAGE_THREAD, &despues);
  return despues.ru_minflt - antes.ru_minflt;
}

// A child that ends at once, as one that runs another program does.
void unHijo() {
  const pid_t hijo = ::fork();
  if (hijo == 0) ::_exit(0);
  ASSERT_GT(hijo, 0);
  ASSERT_EQ(::waitpid(hijo, nullptr, 0), hijo);
}

// Catches a pool's pictures inherited by every child process: after the web
// engine started its helpers, each page of them faulted (and flushed every
// core's TLB) on its next write, seconds of the render threads' CPU.
TEST(MemoriaSinHerencia, UnHijoNoDejaFallosEnLaMemoriaQueSeReescribe) {
  constexpr std::size_t kBytes = 4 << 20;
  auto pool = PoolBuffers::crear(1280, 720, FormatoPixel::bgra, 1);
  ASSERT_TRUE(pool);
  auto buffer = pool->sacar();
  ASSERT_TRUE(buffer);
  std::unique_ptr<void, std::function<void(void*)>> reservada(reservarSinHerencia(kBytes),
                                                              [](void* p) { liberarSinHerencia(p, kBytes); });
  ASSERT_TRUE(reservada);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reservada.get()) % BufferPixeles::kAlineacion, 0u);
  // Heap memory of the same size: what the others would be without their own mapping.
  std::vector<std::uint8_t> comun(kBytes);

  struct Caso {
    const char* nombre;
    std::uint8_t* datos;
    std::size_t bytes;
  };
  const Caso casos[] = {
      {"buffer de un pool", buffer->datos(), buffer->bytes()},
      {"reservada", static_cast<std::uint8_t*>(reservada.get()), kBytes},
  };
  for (const Caso& c : casos) fallosAlEscribir(c.datos, c.bytes);
  fallosAlEscribir(comun.data(), comun.size());
  unHijo();
  const auto paginas = static_cast<long>(kBytes / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  ASSERT_GE(fallosAlEscribir(comun.data(), comun.size()), paginas / 2) << "the fixture no longer shows the fault";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_LE(fallosAlEscribir(c.datos, c.bytes), 2);
  }
}

}  // namespace
}  // namespace travia::plataforma
