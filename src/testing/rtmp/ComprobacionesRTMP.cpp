#include "testing/rtmp/ComprobacionesRTMP.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

std::string probar(const std::vector<std::string>& extra, const std::string& entrada) {
  OpcionesProceso o;
  o.argumentos = {"ffprobe", "-v", "error"};
  o.argumentos.insert(o.argumentos.end(), extra.begin(), extra.end());
  o.argumentos.push_back(entrada);
  auto r = ejecutarProceso(std::move(o), std::chrono::seconds(30));
  return r ? r->salida : std::string{};
}

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::stringstream s(texto);
  for (std::string l; std::getline(s, l);) {
    if (!l.empty()) r.push_back(l);
  }
  return r;
}

void comprobarReproducible(const std::filesystem::path& archivo, int ancho, int alto, double segundosMinimos,
                           double intervaloClave, double tolerancia) {
  EXPECT_EQ(probar({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0"}, archivo.string()),
            fmt::format("h264,{},{}\naac\n", ancho, alto));
  const auto paquetes = lineas(probar(
      {"-select_streams", "v", "-show_entries", "packet=dts_time,flags", "-of", "csv=p=0"}, archivo.string()));
  ASSERT_FALSE(paquetes.empty());
  std::vector<double> claves;
  double anterior = -1;
  for (const auto& l : paquetes) {
    const auto coma = l.find(',');
    const double dts = std::stod(l.substr(0, coma));
    EXPECT_GT(dts, anterior) << l;
    anterior = dts;
    if (l.find('K', coma) != std::string::npos) claves.push_back(dts);
  }
  EXPECT_GE(anterior, segundosMinimos);
  ASSERT_GE(claves.size(), 2u);
  EXPECT_NEAR(claves[0], 0.0, tolerancia);
  for (std::size_t i = 1; i < claves.size(); ++i) EXPECT_NEAR(claves[i] - claves[i - 1], intervaloClave, tolerancia);
}

}  // namespace travia::pruebas
