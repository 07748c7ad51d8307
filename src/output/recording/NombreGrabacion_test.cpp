/*
 * Checks file naming by letting eight threads race for one base name in a shared folder, and date
 * formatting by running a table of patterns over one moment. The race test waits for its threads
 * before it gathers their paths, then requires an unbroken series of names. A last call in a
 * read-only folder covers the error path.
 */
#include "output/recording/NombreGrabacion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>

#include "output/recording/FormatoFecha.h"
#include "testing/recording/PaquetesPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;

TEST(NombreGrabacion, GrabadoresSimultaneosNuncaCompartenNombre) {
  auto carpeta = pruebas::carpetaTemporal("nombres");
  constexpr int kHilos = 8, kPorHilo = 5;
  // Sized before the threads start, so each one appends to its own element and the outer vector
  // never moves.
  std::vector<std::vector<fs::path>> creados(kHilos);
  {
    // The jthreads join when this scope closes, so the lists are complete when they are read
    // below.
    std::vector<std::jthread> hilos;
    for (int h = 0; h < kHilos; ++h)
      hilos.emplace_back([&, h] {
        for (int i = 0; i < kPorHilo; ++i) {
          auto r = crearArchivoLibre(carpeta, "2026-12-16 09-30-00", "mp4");
          ASSERT_TRUE(r);
          creados[h].push_back(*r);
        }
      });
  }
  std::set<std::string> nombres;
  for (const auto& lista : creados)
    for (const auto& p : lista) nombres.insert(p.filename().string());
  // The set drops duplicates, so 8 x 5 = 40 names means no two calls shared one.
  ASSERT_EQ(nombres.size(), static_cast<std::size_t>(kHilos * kPorHilo));
  EXPECT_TRUE(nombres.contains("2026-12-16 09-30-00.mp4"));
  for (int n = 2; n <= kHilos * kPorHilo; ++n)
    EXPECT_TRUE(nombres.contains("2026-12-16 09-30-00 (" + std::to_string(n) + ").mp4")) << n;

  auto r = crearArchivoLibre(pruebas::carpetaSoloLectura("nombres-ro"), "x", "mov");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EACCES);
}

TEST(FormatoFecha, PatronesComoLosDeLaConfiguracionPOSIX) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0, so 1 is February.
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 21;
  t.tm_min = 5;
  t.tm_sec = 9;
  // Lets mktime work out whether daylight saving applies.
  t.tm_isdst = -1;
  // A time_t holds whole seconds; the added 42 ms are what "ss.SSS" shows as 09.042.
  auto momento = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
  struct Caso {
    const char* patron;
    const char* esperado;
  };
  const Caso casos[] = {
      {"yyyy-MM-dd HH-mm-ss", "2026-02-03 21-05-09"},
      {"yyyy-MM-dd HH-mm-ss 'vertical'", "2026-02-03 21-05-09 vertical"},
      {"'It''s' h a", "It's 9 PM"},
      {"''yy''", "'26'"},
      {"EEE d MMM, EEEE MMMM", "Tue 3 Feb, Tuesday February"},
      {"ss.SSS", "09.042"},
      {"'sin cerrar", "sin cerrar"},
      {"y/M/d", "2026/2/3"},
  };
  for (const auto& c : casos) EXPECT_EQ(formatearFecha(c.patron, momento), c.esperado) << c.patron;
}

}  // namespace
}  // namespace travia
