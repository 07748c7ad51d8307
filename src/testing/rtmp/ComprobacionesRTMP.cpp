#include "testing/rtmp/ComprobacionesRTMP.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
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
  // Each key frame with the decode time of the frame before it.
  std::vector<std::pair<double, double>> claves;
  double anterior = -1;
  for (const auto& l : paquetes) {
    const auto coma = l.find(',');
    const double dts = std::stod(l.substr(0, coma));
    EXPECT_GT(dts, anterior) << l;
    if (l.find('K', coma) != std::string::npos) claves.emplace_back(dts, anterior);
    anterior = dts;
  }
  EXPECT_GE(anterior, segundosMinimos);
  ASSERT_GE(claves.size(), 2u);
  EXPECT_NEAR(claves[0].first, 0.0, tolerancia);
  // The stream opens with a key frame its publication asked for, off the encoder's grid; the grid's next one
  // comes within an interval. From there key frames are due every interval; each due one is the first frame
  // at or after its time. Frames a machine too busy for the encoder dropped just before that time move it on
  // to the next frame that came, so the frame before a key is always short of its time, and the key late only
  // past a gap.
  for (std::size_t i = 1; i < claves.size(); ++i) {
    SCOPED_TRACE(fmt::format("key frame {} at {:.4f} s, the frame before it at {:.4f} s", i, claves[i].first,
                             claves[i].second));
    const double debida =
        i == 1 ? claves[0].first + intervaloClave : claves[1].first + static_cast<double>(i - 1) * intervaloClave;
    if (i > 1) {
      EXPECT_GE(claves[i].first, debida - tolerancia);
    }
    EXPECT_LT(claves[i].second, debida - 0.001) << "a frame at or after the key's time came before the key";
  }
}

std::optional<double> finDePista(const std::filesystem::path& archivo, const std::string& tipo) {
  std::optional<double> fin;
  for (const auto& l :
       lineas(probar({"-select_streams", tipo, "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0"},
                     archivo.string()))) {
    const auto coma = l.find(',');
    if (coma == std::string::npos) continue;
    try {
      // A packet whose duration the file does not give (a QuickTime track's first) ends where it starts.
      const auto duracion = l.substr(coma + 1);
      const double t = std::stod(l.substr(0, coma)) + (duracion == "N/A" ? 0.0 : std::stod(duracion));
      fin = std::max(fin.value_or(t), t);
    } catch (const std::exception&) {
      ADD_FAILURE() << "ffprobe wrote an unexpected line: " << l;
    }
  }
  return fin;
}

void comprobarSonidoHastaElFin(const std::filesystem::path& archivo, double tolerancia) {
  const auto video = finDePista(archivo, "v");
  const auto audio = finDePista(archivo, "a");
  ASSERT_TRUE(video && audio) << archivo << " lacks a track";
  std::printf("[ %s ] picture ends at %.3f s, sound at %.3f s\n", archivo.filename().c_str(), *video, *audio);
  EXPECT_NEAR(*audio, *video, tolerancia)
      << archivo << ": the sound ends " << (*audio < *video ? "short of" : "past") << " the picture";
}

}  // namespace travia::pruebas
