/*
 * Keeps a catalogue of streaming services with their servers and limits, and compares output
 * settings with those limits to produce warning texts. The catalogue is built once, on first use,
 * and both lookups and the custom service are served from it. The custom entry has to stay last,
 * because it is fetched by position. A limit that is absent or an empty list turns its check off,
 * so adding a service means filling in only what that service restricts.
 */
#include "streaming/services/ServicioTransmision.h"

#include <fmt/format.h>

#include <algorithm>

#include "foundation/Idioma.h"
#include "platform/unicode/Unicode.h"

namespace travia {

namespace {

// Puts the automatic servers first and the regional ones after them. Order matters: the catalogue
// takes the first entry as the service's own address.
std::vector<ServidorServicioTransmision> servidoresTwitch() {
  std::vector<ServidorServicioTransmision> r{
      {"Automático (RTMPS, recomendado)", "rtmps://ingest.global-contribute.live-video.net:443/app"},
      {"Automático (RTMP)", "rtmp://ingest.global-contribute.live-video.net/app"},
  };
  // Regional ingest points, each named by its airport code on the service's contribution network.
  const std::pair<const char*, const char*> regiones[] = {
      {"Asia: Hong Kong", "hkg06"},
      {"Asia: Seoul, South Korea", "sel03"},
      {"Asia: Singapore", "sin04"},
      {"Asia: Taipei, Taiwan", "tpe03"},
      {"Asia: Tokyo, Japan", "tyo05"},
      {"Australia: Sydney", "syd03"},
      {"EU: Amsterdam, NL", "ams03"},
      {"EU: Berlin, DE", "ber01"},
      {"Europe: Copenhagen, DK", "cph50"},
      {"EU: Frankfurt, DE", "fra05"},
      {"EU: Helsinki, FI", "hel03"},
      {"EU: Lisbon, Portugal", "lis51"},
      {"EU: London, UK", "lhr08"},
      {"EU: Madrid, Spain", "mad01"},
      {"EU: Marseille, FR", "mrs02"},
      {"EU: Milan, Italy", "mil02"},
      {"EU: Norway, Oslo", "osl03"},
      {"EU: Paris, FR", "cdg10"},
      {"EU: Prague, CZ", "prg03"},
      {"EU: Stockholm, SE", "arn04"},
      {"EU: Vienna, Austria", "vie02"},
      {"EU: Warsaw, Poland", "waw02"},
      {"NA: Mexico City", "qro03"},
      {"NA: Quebec, Canada", "ymq03"},
      {"NA: Toronto, Canada", "yto01"},
      {"South America: Argentina", "eze01"},
      {"South America: Chile", "scl01"},
      {"South America: Lima, Peru", "lim01"},
      {"South America: Medellin, Colombia", "mde01"},
      {"South America: Rio de Janeiro, Brazil", "rio01"},
      {"South America: Sao Paulo, Brazil", "sao03"},
      {"US Central: Dallas, TX", "dfw02"},
      {"US Central: Denver, CO", "den52"},
      {"US Central: Houston, TX", "iah50"},
      {"US Central: Salt Lake City, UT", "slc01"},
      {"US East: Ashburn, VA", "iad05"},
      {"US East: Atlanta, GA", "atl01"},
      {"US East: Chicago", "ord56"},
      {"US East: Miami, FL", "mia05"},
      {"US East: New York, NY", "jfk50"},
      {"US West: Los Angeles, CA", "lax03"},
      {"US West: Phoenix, AZ", "phx01"},
      {"US West: Portland, Oregon", "pdx01"},
      {"US West: San Francisco, CA", "sfo01"},
      {"US West: San Jose, CA", "sjc06"},
      {"US West: Seattle, WA", "sea02"},
  };
  // The code becomes the first part of the host name; the rest of the address is the same for each
  // region, over plain RTMP.
  for (const auto& [nombre, codigo] : regiones) {
    r.push_back({nombre, fmt::format("rtmp://{}.contribute.live-video.net/app", codigo)});
  }
  return r;
}

// Entries are filled by position, so the order of the values must follow the field order of the
// struct. Fields given as nullopt or {} state no limit.
std::vector<ServicioTransmision> construirCatalogo() {
  std::vector<ServicioTransmision> r;

  // The first server listed also becomes the service's own address, here the primary one over
  // RTMPS.
  std::vector<ServidorServicioTransmision> youtube{
      {"Primary YouTube ingest server", "rtmps://a.rtmps.youtube.com:443/live2"},
      {"Backup YouTube ingest server", "rtmps://b.rtmps.youtube.com:443/live2?backup=1"},
      {"Primary YouTube ingest server (legacy RTMP)", "rtmp://a.rtmp.youtube.com/live2"},
      {"Backup YouTube ingest server (legacy RTMP)", "rtmp://b.rtmp.youtube.com/live2?backup=1"},
  };
  r.push_back({"youtube",
               "YouTube - RTMPS",
               youtube.front().url,
               youtube,
               51000,
               160,
               2,
               std::nullopt,
               std::nullopt,
               {},
               {},
               {"h264", "hevc", "av1"},
               "https://studio.youtube.com/channel/UC/livestreaming",
               std::nullopt});

  std::vector<ServidorServicioTransmision> facebook{{"Default", "rtmps://live-api-s.facebook.com:443/rtmp/"}};
  // Matrix rows give resolution, frame rate and maximum kbps. Resolutions are matched as text, so
  // they must be written widthxheight in landscape, with no spaces. Row order does not matter to
  // the search, which compares frame rates.
  r.push_back({"facebook",
               "Facebook Live",
               facebook.front().url,
               facebook,
               9000,
               128,
               2,
               "main",
               60,
               {"1920x1080", "1280x720", "852x480", "640x360"},
               {{"640x360", 30, 1000},
                {"640x360", 60, 1500},
                {"852x480", 30, 2000},
                {"852x480", 60, 3000},
                {"1280x720", 30, 4000},
                {"1280x720", 60, 6000},
                {"1920x1080", 30, 6000},
                {"1920x1080", 60, 9000}},
               {"h264"},
               "https://www.facebook.com/live/producer",
               std::nullopt});

  auto twitch = servidoresTwitch();
  r.push_back({"twitch",
               "Twitch",
               twitch.front().url,
               twitch,
               6000,
               320,
               2,
               std::nullopt,
               std::nullopt,
               {},
               {},
               {"h264"},
               "https://dashboard.twitch.tv/settings/stream",
               std::nullopt});

  std::vector<ServidorServicioTransmision> kick{
      {"Global (RTMPS)", "rtmps://fa723fc1b171.global-contribute.live-video.net:443/app"}};
  // Besides its one server, this entry carries a hint telling the user to copy the address and key
  // from their own panel.
  r.push_back(
      {"kick",
       "Kick",
       kick.front().url,
       kick,
       8000,
       192,
       2,
       std::nullopt,
       std::nullopt,
       {},
       {},
       {"h264"},
       "https://kick.com/dashboard/settings/stream",
       "Copia la dirección del servidor y la clave de transmisión de los ajustes de emisión de tu panel de Kick."});

  // Must remain the last entry, since personalizado() returns the back of the list. With no limits
  // set, avisos() has nothing to report for it; the address is empty because the user supplies it.
  r.push_back({"personalizado",
               "Personalizado",
               "",
               {},
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt,
               {},
               {},
               {},
               std::nullopt,
               "Escribe el servidor (rtmp:// o rtmps://) y la clave que te da la plataforma."});
  return r;
}

// Orders H.264 profiles so they can be compared. The name must already be lower case, and the
// caller chooses the rank of an unknown name to suit its side of the comparison.
int rangoPerfil(const std::string& perfil, int siDesconocido) {
  if (perfil == "baseline") return 0;
  if (perfil == "main") return 1;
  if (perfil == "high") return 2;
  return siDesconocido;
}

bool contiene(const std::vector<std::string>& lista, const std::string& texto) {
  return std::find(lista.begin(), lista.end(), texto) != lista.end();
}

}  // namespace

// The static local is built on the first call, and the language makes that initialisation
// thread-safe. The list is const and lives until the program exits, so references into it stay
// valid.
const std::vector<ServicioTransmision>& ServicioTransmision::todos() {
  static const std::vector<ServicioTransmision> catalogo = construirCatalogo();
  return catalogo;
}

const ServicioTransmision& ServicioTransmision::personalizado() { return todos().back(); }

// Exact, case-sensitive match on the id. It returns a copy, so changes to the result do not reach
// the catalogue.
std::optional<ServicioTransmision> ServicioTransmision::buscar(std::string_view id) {
  for (const auto& s : todos()) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

// Same scan by display name; renaming a service makes a lookup by its old name return nullopt.
std::optional<ServicioTransmision> ServicioTransmision::buscarPorNombre(std::string_view nombre) {
  for (const auto& s : todos()) {
    if (s.nombre == nombre) return s;
  }
  return std::nullopt;
}

// Runs each check independently and gathers one message per limit exceeded, in a fixed order:
// video bitrate, audio bitrate, key frame interval, frame rate, resolution, profile and codec. An
// empty result means no check had anything to report. The settings are not changed.
std::vector<std::string> ServicioTransmision::avisos(const AjustesSalidaParaServicio& a) const {
  std::vector<std::string> r;
  const std::string real = fmt::format("{}x{}", a.ancho, a.alto);
  // The tables hold landscape sizes, so a portrait canvas is looked up with its sides swapped:
  // 1080x1920 is checked as 1920x1080. Messages still show the real size.
  const std::string apaisada = a.ancho < a.alto ? fmt::format("{}x{}", a.alto, a.ancho) : real;

  // Video bitrate: the matrix row of this resolution with the lowest rate that still covers the canvas's, else
  // the fastest row; the service-wide ceiling caps it.
  std::optional<int> limiteVideo;
  // Both pointers refer into matrizBitrate, which is not modified here, so they stay valid through
  // the loop and after it.
  const LimiteBitrateServicio* elegida = nullptr;
  const LimiteBitrateServicio* masRapida = nullptr;
  for (const auto& fila : matrizBitrate) {
    if (fila.resolucion != apaisada) continue;
    // With rows at 30 and 60 fps, a canvas at 24 takes the 30 row and one at 50 takes the 60 row.
    // On equal rates the earlier row is kept.
    if (fila.fps >= a.fps && (!elegida || fila.fps < elegida->fps)) elegida = &fila;
    if (!masRapida || fila.fps > masRapida->fps) masRapida = &fila;
  }
  // Reached with a value only when the canvas is faster than every row of its resolution, such as
  // 120 fps against rows of 30 and 60; the 60 row then applies.
  if (!elegida) elegida = masRapida;
  if (elegida) {
    // The lower of the two limits wins, so a row cannot raise the service-wide ceiling.
    limiteVideo = maxBitrateVideoKbps ? std::min(elegida->maxKbps, *maxBitrateVideoKbps) : elegida->maxKbps;
  } else {
    // No row for this resolution leaves just the service-wide ceiling; if that is absent too,
    // video bitrate goes unchecked.
    limiteVideo = maxBitrateVideoKbps;
  }
  if (limiteVideo && a.bitrateVideoKbps > *limiteVideo) {
    r.push_back(T("{0} acepta como máximo {1} kbps de video para {2} a {3} fps; tienes {4} kbps.", nombre, *limiteVideo,
                  real, a.fps, a.bitrateVideoKbps));
  }

  if (maxBitrateAudioKbps && a.bitrateAudioKbps > *maxBitrateAudioKbps) {
    r.push_back(T("{0} acepta como máximo {1} kbps de audio; tienes {2} kbps.", nombre, *maxBitrateAudioKbps,
                  a.bitrateAudioKbps));
  }

  // Only longer intervals are reported. The margin of 0.01 absorbs rounding: with a limit of 2, an
  // interval of 2.005 passes and 2.5 gives a warning.
  if (intervaloClaveSegundos && a.intervaloClaveSegundos > *intervaloClaveSegundos + 0.01) {
    r.push_back(T("{0} pide un fotograma clave cada {1} s; tienes uno cada {2} s.", nombre, *intervaloClaveSegundos,
                  fmt::format("{:g}", a.intervaloClaveSegundos)));
  }

  // Checked apart from the bitrate, so a canvas that is both too fast and over its row's bitrate
  // gets two messages.
  if (maxFps && a.fps > *maxFps) {
    r.push_back(T("{0} acepta como máximo {1} fps; tienes {2}.", nombre, *maxFps, a.fps));
  }

  // An empty list means any resolution is accepted. The landscape form is compared, so portrait
  // canvases pass when their swapped size is listed.
  if (!resolucionesAdmitidas.empty() && !contiene(resolucionesAdmitidas, apaisada)) {
    r.push_back(T("{0} recomienda estas resoluciones: {1}; tienes {2}.", nombre,
                  fmt::format("{}", fmt::join(resolucionesAdmitidas, ", ")), real));
  }

  // Warns only when the chosen profile ranks above the recommended one: with main recommended,
  // high is reported and baseline is not. An unknown chosen profile ranks 0 and an unknown
  // recommended one ranks 2, so a name missing from the ranking never causes a warning.
  if (perfil && plataforma::minusculas(*perfil) != plataforma::minusculas(a.perfil) &&
      rangoPerfil(plataforma::minusculas(a.perfil), 0) > rangoPerfil(plataforma::minusculas(*perfil), 2)) {
    r.push_back(T("{0} recomienda el perfil H.264 \"{1}\"; tienes \"{2}\".", nombre, *perfil, a.perfil));
  }

  // The chosen codec is lowered before the search but the list is not, so catalogue codecs must be
  // written in lower case. The message keeps the caller's spelling.
  if (!codecsVideo.empty() && !contiene(codecsVideo, plataforma::minusculas(a.codec))) {
    r.push_back(T("{0} no acepta el códec {1}.", nombre, a.codec));
  }
  return r;
}

}  // namespace travia
