/*
 * Helpers that act mostly on the calling thread: its name, its scheduling policy, the cores it may
 * use and its floating-point state. Naming goes through nombreCortoHilo, which splits a dotted
 * label into words and shortens it in stages, stopping as soon as it fits the kernel's limit. The
 * processor-specific parts are chosen at compile time and do nothing on other architectures. Since
 * the settings belong to a thread, each thread that wants them has to make the calls itself.
 */
#include "platform/clock/Hilo.h"

#include <pthread.h>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>
#include <vector>

namespace travia::plataforma {
namespace {

// Just the label's side is lowered, so the words compared against must be written in lower case.
bool esPalabraPropia(std::string_view palabra) {
  auto igual = [&](std::string_view propia) {
    return std::ranges::equal(palabra, propia, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  };
  return igual("quelmara") || igual("travia");
}

std::string unir(const std::vector<std::string>& palabras) {
  std::string resultado;
  for (const auto& palabra : palabras) {
    if (!resultado.empty()) resultado += '.';
    resultado += palabra;
  }
  return resultado;
}

// The last `n` bytes of `texto`, moved forward past UTF-8 continuation bytes.
std::string colaUtf8(const std::string& texto, std::size_t n) {
  if (texto.size() <= n) return texto;
  std::size_t inicio = texto.size() - n;
  while (inicio < texto.size() && (static_cast<unsigned char>(texto[inicio]) & 0xC0) == 0x80) ++inicio;
  // Eight "ñ" take 16 bytes; with n = 15 the start falls on byte 1, the second half of the first
  // letter, and moves to 2, leaving seven whole letters.
  return texto.substr(inicio);
}

// The first `n` bytes of `texto`, moved back before a cut UTF-8 character.
std::string prefijoUtf8(const std::string& texto, std::size_t n) {
  if (texto.size() <= n) return texto;
  while (n > 0 && (static_cast<unsigned char>(texto[n]) & 0xC0) == 0x80) --n;
  return texto.substr(0, n);
}

}  // namespace

std::string nombreCortoHilo(std::string_view etiqueta) {
  std::vector<std::string> palabras;
  for (std::size_t inicio = 0; inicio <= etiqueta.size();) {
    // A missing dot counts as one at the end of the label, which sets inicio past the size and
    // ends the loop. Empty words, as in "a..b", are dropped.
    const std::size_t punto = std::min(etiqueta.find('.', inicio), etiqueta.size());
    if (punto > inicio) palabras.emplace_back(etiqueta.substr(inicio, punto - inicio));
    inicio = punto + 1;
  }
  while (palabras.size() > 1 && esPalabraPropia(palabras.front())) palabras.erase(palabras.begin());
  if (palabras.empty()) return "travia";

  std::string nombre = unir(palabras);
  if (nombre.size() <= kLargoMaximoNombreHilo) return nombre;

  // The last word is left whole because it tells threads apart. "captura.camara.sesion" (21 bytes)
  // becomes "capt.cama.sesion" (16), still one too long, so the loop below drops "capt".
  for (std::size_t i = 0; i + 1 < palabras.size(); ++i) {
    std::string corta = prefijoUtf8(palabras[i], 4);
    for (char& c : corta) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    palabras[i] = corta;
  }
  nombre = unir(palabras);
  while (nombre.size() > kLargoMaximoNombreHilo && palabras.size() > 1) {
    palabras.erase(palabras.begin());
    nombre = unir(palabras);
  }
  return colaUtf8(nombre, kLargoMaximoNombreHilo);
}

// Linux rejects a name over the limit instead of cutting it, so the label is shortened first.
void nombrarHiloActual(std::string_view etiqueta) {
  pthread_setname_np(pthread_self(), nombreCortoHilo(etiqueta).c_str());
}

std::string nombreHiloActual() {
  std::array<char, 32> nombre{};
  if (pthread_getname_np(pthread_self(), nombre.data(), nombre.size()) != 0) return {};
  return nombre.data();
}

bool intentarTiempoReal(int prioridad) {
  const int minimo = sched_get_priority_min(SCHED_FIFO);
  const int maximo = sched_get_priority_max(SCHED_FIFO);
  sched_param parametro{};
  // A priority outside the system's range is brought to its nearest end, as the kernel would
  // refuse it.
  parametro.sched_priority = std::clamp(prioridad, minimo, maximo);
  // Thread id 0 is the calling thread, not the whole process.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parametro) == 0;
}

unsigned nucleosUtilizables() {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  if (sched_getaffinity(0, sizeof(conjunto), &conjunto) == 0) {
    const int n = CPU_COUNT(&conjunto);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

void activarSinDenormales() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  constexpr unsigned ftz = 0x8000;  // flush to zero
  constexpr unsigned daz = 0x0040;  // denormals are zero
  // The bits are added to the current register value, which leaves the rounding mode and exception
  // masks as they were.
  _mm_setcsr(_mm_getcsr() | ftz | daz);
#elif defined(__aarch64__)
  unsigned long fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= 1UL << 24;  // FZ
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// The target attribute allows the AVX instruction in this function alone, so the rest can be built
// for processors without AVX.
__attribute__((target("avx"))) void vzeroupper() { __builtin_ia32_vzeroupper(); }
}  // namespace
void limpiarEstadoAvx() noexcept {
  // The processor is asked once; without AVX the instruction would be illegal and end the process.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) vzeroupper();
}
#else
void limpiarEstadoAvx() noexcept {}
#endif

}  // namespace travia::plataforma
