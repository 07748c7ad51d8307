/*
 * Tests the catalogue of streaming services and the warnings it gives about output settings. The
 * first test walks the rows and pins their order, names and servers; the second looks rows up by
 * id and by name; the third feeds settings through the lookup and avisos and compares the texts
 * word for word. One helper builds settings with defaults, the other finds a row that must exist.
 * A change to the limits or wording behind a case has to be made here too.
 */
#include "streaming/services/ServicioTransmision.h"

#include <gtest/gtest.h>

#include <set>

#include "streaming/rtmp/DireccionRTMP.h"

namespace travia {
namespace {

// The defaults, 128 kbps of audio, a key frame every 2 s, main and h264, draw no warning in the
// Facebook case at 4000 kbps, so a case can leave them off unless it tests one of them.
AjustesSalidaParaServicio ajustes(int ancho, int alto, int fps, int video, int audio = 128, double clave = 2,
                                  std::string perfil = "main", std::string codec = "h264") {
  return {ancho, alto, fps, video, audio, clave, std::move(perfil), std::move(codec)};
}

// Returns a reference into a static copy of the catalogue, made on the first call, so the row
// outlives the call. An unknown id throws with the id as its text instead of yielding a row.
const ServicioTransmision& fila(const char* id) {
  static std::vector<ServicioTransmision> filas = ServicioTransmision::todos();
  for (const auto& f : filas) {
    if (f.id == id) return f;
  }
  throw std::runtime_error(id);
}

TEST(ServicioTransmision, CatalogoEnSuOrdenConServidoresUtilizables) {
  const auto& todos = ServicioTransmision::todos();
  std::vector<std::string> ids, nombres;
  for (const auto& s : todos) {
    SCOPED_TRACE(s.id);
    ids.push_back(s.id);
    nombres.push_back(s.nombre);
    EXPECT_EQ(s.esPersonalizado(), s.id == "personalizado");
    if (s.esPersonalizado()) continue;
    // ASSERT leaves the test here, because front() on an empty list would be undefined.
    ASSERT_FALSE(s.servidores.empty());
    EXPECT_EQ(s.servidorRecomendado, s.servidores.front().url);
    EXPECT_TRUE(s.enlaceClave.has_value());
    // Of the rows that reach this line only kick carries a note; the custom row has one too, but
    // the continue above has skipped it.
    EXPECT_EQ(s.nota.has_value(), s.id == "kick");
    // Every offered server must be one the client can parse, and no label may repeat.
    std::set<std::string> etiquetas;
    for (const auto& srv : s.servidores) {
      SCOPED_TRACE(srv.url);
      EXPECT_TRUE(DireccionRTMP::interpretar(srv.url, "clave").has_value());
      EXPECT_TRUE(etiquetas.insert(srv.nombre).second);
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"youtube", "facebook", "twitch", "kick", "personalizado"}));
  EXPECT_EQ(nombres, (std::vector<std::string>{"YouTube - RTMPS", "Facebook Live", "Twitch", "Kick", "Personalizado"}));

  // The size, the third entry and the last one are pinned together, so adding a server or moving
  // one of these two means updating these lines.
  EXPECT_EQ(fila("twitch").servidores.size(), 48u);
  EXPECT_EQ(fila("twitch").servidores[2].nombre, "Asia: Hong Kong");
  EXPECT_EQ(fila("twitch").servidores.back().nombre, "US West: Seattle, WA");
  EXPECT_EQ(fila("youtube").servidores.size(), 4u);
  EXPECT_TRUE(fila("youtube").servidores[1].url.ends_with(":443/live2?backup=1"));
  EXPECT_TRUE(fila("facebook").servidorRecomendado.ends_with(":443/rtmp/"));
  EXPECT_TRUE(DireccionRTMP::interpretar(fila("youtube").servidorRecomendado, "k")->seguro);

  const auto& p = ServicioTransmision::personalizado();
  EXPECT_EQ(p, todos.back());
  EXPECT_TRUE(p.servidorRecomendado.empty());
  EXPECT_TRUE(p.servidores.empty());
  // An empty optional compares unequal to the text, so this also proves the note is present.
  EXPECT_EQ(p.nota, "Escribe el servidor (rtmp:// o rtmps://) y la clave que te da la plataforma.");
}

TEST(ServicioTransmision, BusquedaExacta) {
  EXPECT_EQ(ServicioTransmision::buscar("twitch")->nombre, "Twitch");
  EXPECT_FALSE(ServicioTransmision::buscar("YouTube"));
  EXPECT_FALSE(ServicioTransmision::buscar(""));
  EXPECT_EQ(ServicioTransmision::buscarPorNombre("Facebook Live")->id, "facebook");
  EXPECT_FALSE(ServicioTransmision::buscarPorNombre("facebook live"));
}

TEST(ServicioTransmision, AvisosPorLienzo) {
  struct Caso {
    const char* nombre;
    const char* servicio;
    AjustesSalidaParaServicio ajustes;
    // Compared whole and in order, so an extra, missing or swapped warning fails the case; an
    // empty list demands silence.
    std::vector<std::string> esperado;
  };
  const std::string resoluciones = "1920x1080, 1280x720, 852x480, 640x360";
  // At 1280x720 Facebook's ceiling at 30 fps is 4000 kbps: 6000 warns, 4000 passes. A rate between
  // rows takes the faster one, 50 fps using the 60 fps ceiling of 9000, and 120 fps falls back to
  // the fastest. Portrait 1080x1920 is looked up as 1920x1080, giving 6000, yet is printed as
  // entered. 1600x900 has no row, so the general 9000 applies and the resolutions are listed. A
  // key interval of 2.005 s passes for 2 s and 2.02 s does not, which brackets the tolerance.
  const Caso casos[] = {
      {"720p30 en Facebook toma la fila de 30 fps",
       "facebook",
       ajustes(1280, 720, 30, 6000),
       {"Facebook Live acepta como máximo 4000 kbps de video para 1280x720 a 30 fps; tienes 6000 kbps."}},
      {"720p30 dentro del límite", "facebook", ajustes(1280, 720, 30, 4000), {}},
      {"50 fps toma la fila de 60",
       "facebook",
       ajustes(1920, 1080, 50, 9500),
       {"Facebook Live acepta como máximo 9000 kbps de video para 1920x1080 a 50 fps; tienes 9500 kbps."}},
      {"120 fps: la fila más rápida y el aviso de fps",
       "facebook",
       ajustes(1920, 1080, 120, 9001),
       {"Facebook Live acepta como máximo 9000 kbps de video para 1920x1080 a 120 fps; tienes 9001 kbps.",
        "Facebook Live acepta como máximo 60 fps; tienes 120."}},
      {"vertical se compara apaisado y se escribe como es",
       "facebook",
       ajustes(1080, 1920, 30, 7000),
       {"Facebook Live acepta como máximo 6000 kbps de video para 1080x1920 a 30 fps; tienes 7000 kbps."}},
      {"sin fila de matriz: límite general y resoluciones",
       "facebook",
       ajustes(1600, 900, 30, 9500),
       {"Facebook Live acepta como máximo 9000 kbps de video para 1600x900 a 30 fps; tienes 9500 kbps.",
        "Facebook Live recomienda estas resoluciones: " + resoluciones + "; tienes 1600x900."}},
      {"audio, intervalo 2.5 y perfil high",
       "facebook",
       ajustes(1280, 720, 30, 3000, 160, 2.5, "high"),
       {"Facebook Live acepta como máximo 128 kbps de audio; tienes 160 kbps.",
        "Facebook Live pide un fotograma clave cada 2 s; tienes uno cada 2.5 s.",
        "Facebook Live recomienda el perfil H.264 \"main\"; tienes \"high\"."}},
      {"intervalo entero sin decimales",
       "twitch",
       ajustes(1920, 1080, 60, 6000, 160, 4.0),
       {"Twitch pide un fotograma clave cada 2 s; tienes uno cada 4 s."}},
      {"2.005 s cabe en 2 s", "twitch", ajustes(1920, 1080, 60, 6000, 160, 2.005), {}},
      {"2.02 s no cabe",
       "kick",
       ajustes(1920, 1080, 60, 8000, 160, 2.02),
       {"Kick pide un fotograma clave cada 2 s; tienes uno cada 2.02 s."}},
      {"Main con mayúscula no avisa", "facebook", ajustes(1280, 720, 30, 3000, 128, 2, "Main"), {}},
      {"perfil desconocido no avisa", "facebook", ajustes(1280, 720, 30, 3000, 128, 2, "extended"), {}},
      {"baseline no avisa", "facebook", ajustes(1280, 720, 30, 3000, 128, 2, "baseline"), {}},
      {"H264 en mayúsculas vale", "facebook", ajustes(1280, 720, 30, 3000, 128, 2, "main", "H264"), {}},
      {"hevc en Facebook",
       "facebook",
       ajustes(1280, 720, 30, 3000, 128, 2, "main", "hevc"),
       {"Facebook Live no acepta el códec hevc."}},
      {"HEVC en Twitch se escribe como viene",
       "twitch",
       ajustes(1280, 720, 30, 3000, 128, 2, "main", "HEVC"),
       {"Twitch no acepta el códec HEVC."}},
      {"hevc en YouTube", "youtube", ajustes(3840, 2160, 60, 51000, 160, 2, "high", "hevc"), {}},
      {"YouTube por encima de todo",
       "youtube",
       ajustes(3840, 2160, 60, 60000, 192, 3, "high", "av2"),
       {"YouTube - RTMPS acepta como máximo 51000 kbps de video para 3840x2160 a 60 fps; tienes 60000 kbps.",
        "YouTube - RTMPS acepta como máximo 160 kbps de audio; tienes 192 kbps.",
        "YouTube - RTMPS pide un fotograma clave cada 2 s; tienes uno cada 3 s.",
        "YouTube - RTMPS no acepta el códec av2."}},
      {"personalizado nunca avisa",
       "personalizado",
       ajustes(7680, 4320, 240, 900000, 999, 60, "high444", "prores"),
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Dereferences the lookup, so each service id in the table must exist in the catalogue.
    EXPECT_EQ(ServicioTransmision::buscar(c.servicio)->avisos(c.ajustes), c.esperado);
  }
}

}  // namespace
}  // namespace travia
