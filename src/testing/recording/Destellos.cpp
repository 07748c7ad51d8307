#include "testing/recording/Destellos.h"

#include <gtest/gtest.h>

#include "testing/recording/PaquetesPrueba.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace travia::pruebas {

std::shared_ptr<plataforma::BufferPixeles> fotogramaDestello(int ancho, int alto, int cuadro, int fps) {
  auto b = plataforma::BufferPixeles::crear(ancho, alto, plataforma::FormatoPixel::nv12);
  const std::uint8_t luma = (cuadro / fps) % 2 ? 235 : 16;
  for (int y = 0; y < alto; ++y) std::memset(b->plano(0) + static_cast<std::size_t>(y) * b->paso(0), luma, static_cast<std::size_t>(ancho));
  for (int y = 0; y < b->altoPlano(1); ++y)
    std::memset(b->plano(1) + static_cast<std::size_t>(y) * b->paso(1), 128, static_cast<std::size_t>(ancho));
  return b;
}

BloqueAudio bloqueDestello(std::int64_t primera, double origen) {
  BloqueAudio b;
  b.tiempo = origen + static_cast<double>(primera) / 48000;
  b.l.resize(1024);
  b.r.resize(1024);
  for (std::size_t i = 0; i < 1024; ++i) {
    double t = static_cast<double>(primera + static_cast<std::int64_t>(i)) / 48000;
    b.l[i] = b.r[i] = std::fmod(t, 1.0) < 0.05 ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t)) : 0.f;
  }
  return b;
}

namespace {

// Where a picture flip lies in the file: at `tiempo`, the first frame that
// shows it, or anywhere after `desde`, the first instant a frame could have
// followed the one before it. The two are one when no frame is missing; a
// live recording drops frames on a machine that falls behind, and a flip in
// the gap can only be placed within it.
struct Destello {
  double desde = 0;
  double tiempo = 0;
};

std::vector<Destello> inicioDeDestellos(const std::vector<FotogramaLuma>& fotogramas) {
  std::vector<double> pasos;
  for (std::size_t i = 1; i < fotogramas.size(); ++i) pasos.push_back(fotogramas[i].tiempo - fotogramas[i - 1].tiempo);
  if (pasos.empty()) return {};
  std::nth_element(pasos.begin(), pasos.begin() + static_cast<std::ptrdiff_t>(pasos.size() / 2), pasos.end());
  const double paso = pasos[pasos.size() / 2];
  std::vector<Destello> d;
  for (std::size_t i = 1; i < fotogramas.size(); ++i)
    if (std::abs(fotogramas[i].luma - fotogramas[i - 1].luma) > 100)
      d.push_back({std::min(fotogramas[i].tiempo, fotogramas[i - 1].tiempo + paso), fotogramas[i].tiempo});
  return d;
}

}  // namespace

std::vector<double> inicioDeTonos(const std::vector<float>& audio) {
  std::vector<double> t;
  std::size_t silencio = 0;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (std::abs(audio[i]) > 0.2f) {
      // A burst after at least 0.5 s of quiet.
      if (silencio >= 24000) t.push_back(static_cast<double>(i) / 48000);
      silencio = 0;
    } else {
      ++silencio;
    }
  }
  return t;
}

// Every picture flip has its burst within `tolerancia`, and none is missing.
void comprobarSincronia(const std::filesystem::path& archivo, double tolerancia, int esperados, bool tonosPerdidos) {
  auto video = inicioDeDestellos(lumaDeFotogramas(archivo));
  auto audio = inicioDeTonos(audioDecodificado(archivo));
  ASSERT_GE(static_cast<int>(video.size()), esperados);
  ASSERT_GE(static_cast<int>(audio.size()), esperados);
  for (const auto& v : video) {
    double mejor = 1e9;
    for (double ta : audio) mejor = std::min(mejor, ta < v.desde ? v.desde - ta : std::max(ta - v.tiempo, 0.0));
    if (tonosPerdidos && mejor > 0.5) continue;
    EXPECT_LE(mejor, tolerancia) << "destello en " << v.tiempo << " (cuadro anterior hasta " << v.desde << ")";
  }
}

}  // namespace travia::pruebas
