/*
 * Runs LectorMedios on real inputs: media generated into a temporary folder, hand-written bad
 * files and playlists, and servers on the loopback address. The fixture turns a name and encoder
 * arguments into a file and a path into a local OrigenMedios; the tests pass these, or network
 * addresses, to LectorMedios::abrir. What opens is checked through info(), buscar and
 * siguienteCuadro, and what must not open through the error type, the time taken or the
 * connections a server saw. Several tests choose rates and key frame spacing so that the expected
 * times and counts follow by arithmetic.
 */
#include "platform/player/LectorMedios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "platform/clock/RelojHost.h"
#include "testing/Esperar.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia::plataforma {
namespace {

namespace fs = std::filesystem;
using pruebas::CarpetaTemporal;
using pruebas::generarMedio;

// GoogleTest builds a new fixture for each test, so each one works in its own CarpetaTemporal and
// can reuse file names freely.
class LectorMediosTest : public ::testing::Test {
 protected:
  // A failed generation is recorded with EXPECT because ASSERT cannot be used in a function that
  // returns a value. The test then carries on with an empty path, so the first failure printed is
  // the one to read.
  fs::path medio(const std::string& nombre, const std::vector<std::string>& args) {
    auto r = generarMedio(carpeta_.ruta(), nombre, args);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{});
  }
  static OrigenMedios local(const fs::path& p) { return OrigenMedios{p.string(), true, {}, 15}; }

  CarpetaTemporal carpeta_{"travia-lector"};
};

// One table of containers and codecs is checked against what info() reports, without decoding a
// picture here.
TEST_F(LectorMediosTest, DescribeLoQueTraeCadaArchivo) {
  // The size, rotation and alpha are compared only when video is true, and canales 0 means that no
  // audio stream is expected.
  struct Caso {
    const char* nombre;
    std::vector<std::string> args;
    bool video;
    int ancho, alto, rotacion;
    bool alfa;
    int canales;
  };
  const std::vector<Caso> casos = {
      {"h264_aac.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
       true, 320, 240, 0, false, 1},
      // A phone held upright: stored landscape, shown turned a quarter
      // clockwise (this ffmpeg writes that matrix for "rotate=270").
      {"girado.mp4", {"-i", "@plano.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=270"}, true, 320, 240, 90, false, 0},
      {"seis_canales.mka",
       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af",
        "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "flac"},
       false, 0, 0, 0, false, 6},
      // Cover art is not a video track.
      {"con_portada.mp3",
       {"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i", "color=size=64x64:duration=0.1", "-map", "0:a",
        "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic"},
       false, 0, 0, 0, false, 1},
      {"animacion.mov",
       {"-f", "lavfi", "-i", "color=c=red@0.5:size=64x48:rate=10:duration=1,format=argb", "-c:v", "qtrle"},
       true, 64, 48, 0, true, 0},
      {"prores4444.mov",
       {"-f", "lavfi", "-i", "color=c=red@0.5:size=64x48:rate=10:duration=1,format=yuva444p10le", "-c:v",
        "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"},
       true, 64, 48, 0, true, 0},
      {"vp9_alfa.webm",
       {"-f", "lavfi", "-i", "color=c=red@0.5:size=64x48:rate=10:duration=1,format=yuva420p", "-c:v", "libvpx-vp9",
        "-pix_fmt", "yuva420p", "-auto-alt-ref", "0"},
       true, 64, 48, 0, true, 0},
  };
  // Has to exist before the loop, because the girado.mp4 case copies its stream instead of
  // encoding one.
  medio("plano.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-c:v", "libx264"});
  // Taken by value because the loop rewrites the arguments, while the table is const.
  for (auto c : casos) {
    SCOPED_TRACE(c.nombre);
    for (auto& a : c.args) {
      // The folder is not known to the table, so "@plano.mp4" stands for plano.mp4 inside it and
      // is expanded here.
      if (a.starts_with("@")) a = (carpeta_.ruta() / a.substr(1)).string();
    }
    auto lector = LectorMedios::abrir(local(medio(c.nombre, c.args)));
    ASSERT_TRUE(lector.has_value()) << lector.error().detalle;
    const InfoMedios& info = (*lector)->info();
    // ASSERT, not EXPECT: the lines below dereference info.video and must not run when it is
    // absent.
    ASSERT_EQ(info.video.has_value(), c.video);
    if (c.video) {
      EXPECT_EQ(info.video->ancho, c.ancho);
      EXPECT_EQ(info.video->alto, c.alto);
      EXPECT_EQ(info.video->rotacion, c.rotacion);
      EXPECT_EQ(info.video->alfa, c.alfa);
    }
    EXPECT_EQ(info.audio.has_value(), c.canales > 0);
    if (c.canales > 0) {
      EXPECT_EQ(info.audio->canales, c.canales);
    }
    // Sound codecs store whole frames, so a one-second source need not measure exactly 1.0; a
    // single AAC frame of 1024 samples at 44100 Hz is about 0.023 s.
    EXPECT_NEAR(info.duracion, 1.0, 0.15);
  }
}

TEST_F(LectorMediosTest, ElAlfaSaleMultiplicadaEnBGRA) {
  // Half-transparent red: premultiplied it reads B 0, G 0, R ≈ A ≈ 128.
  for (const char* codec : {"qtrle", "prores_ks", "libvpx-vp9"}) {
    SCOPED_TRACE(codec);
    const std::string c = codec;
    const bool vp9 = c == "libvpx-vp9";
    // Each codec gets a pixel format that has an alpha plane or channel; with a plain yuv format
    // the transparency would be lost before encoding.
    const std::string formato = c == "qtrle" ? "argb" : (vp9 ? "yuva420p" : "yuva444p10le");
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "color=c=red@0.5:size=64x48:rate=10:duration=0.5,format=" + formato, "-c:v", c};
    if (c == "prores_ks") args.insert(args.end(), {"-profile:v", "4444", "-pix_fmt", "yuva444p10le"});
    // Lossless coding keeps quantisation from shifting the colours beyond the narrow tolerances
    // below.
    if (vp9) args.insert(args.end(), {"-pix_fmt", "yuva420p", "-auto-alt-ref", "0", "-lossless", "1"});
    auto lector = LectorMedios::abrir(local(medio(c + (vp9 ? ".webm" : ".mov"), args)));
    ASSERT_TRUE(lector.has_value()) << lector.error().detalle;
    auto cuadro = (*lector)->siguienteCuadro(FormatoCuadro::bgra);
    ASSERT_TRUE(cuadro.has_value() && cuadro->has_value());
    // The reference points into the buffer that cuadro owns, so cuadro has to stay alive while the
    // pixels are read.
    const BufferPixeles& b = *(*cuadro)->buffer;
    ASSERT_EQ(b.formato(), FormatoPixel::bgra);
    // Row 20, column 30 lies well inside the 64x48 picture. Rows are stepped by paso(0), not by 4
    // * 64, since a row may be padded.
    const std::uint8_t* p = b.plano(0) + b.paso(0) * 20 + 4 * 30;
    // Alpha 0.5 gives 0.5 * 255 = 127.5, hence 128. Red without the multiplication would read
    // about 255 and fail the comparison with alpha on the next line.
    EXPECT_NEAR(p[3], 128, 3);
    EXPECT_NEAR(p[2], p[3], 4) << "red equals alpha once multiplied";
    EXPECT_LE(p[0], 3);
    EXPECT_LE(p[1], 3);
  }
}

// Allowing two B-frames makes the coded order differ from the display order, so times in sequence
// show that the pictures were put back in order.
TEST_F(LectorMediosTest, LosCuadrosSalenEnOrdenDesdeCeroConSuTiempo) {
  const auto p = medio("diez.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                                    "libx264", "-bf", "2", "-g", "5"});
  for (FormatoCuadro formato : {FormatoCuadro::nv12, FormatoCuadro::bgra}) {
    auto lector = LectorMedios::abrir(local(p));
    ASSERT_TRUE(lector.has_value());
    std::vector<double> tiempos;
    while (true) {
      auto c = (*lector)->siguienteCuadro(formato);
      ASSERT_TRUE(c.has_value());
      // The outer expected carries a failure and the inner optional the end of the media, so only
      // an empty optional ends the loop normally.
      if (!*c) break;
      EXPECT_EQ((*c)->buffer->ancho(), 160);
      EXPECT_EQ((*c)->buffer->formato(), formato == FormatoCuadro::bgra ? FormatoPixel::bgra : FormatoPixel::nv12);
      EXPECT_NEAR((*c)->duracion, 0.1, 1e-6);
      tiempos.push_back((*c)->pts);
    }
    // One second at 10 pictures per second gives 10, with times 0.0 to 0.9. The count also covers
    // pictures the decoder was still holding when the input ran out.
    ASSERT_EQ(tiempos.size(), 10u);
    for (std::size_t i = 0; i < tiempos.size(); ++i) EXPECT_NEAR(tiempos[i], 0.1 * static_cast<double>(i), 1e-6);
  }
}

// With a key frame every 10 pictures at 10 per second, they fall at 0, 1 and 2 s, so a seek to
// 1.55 lands on 1.0. The reader gives that key frame itself; skipping on to the requested time is
// left to the caller, as ReproductorMedios does with descartarAntes.
TEST_F(LectorMediosTest, UnaBusquedaLlevaAlCuadroClaveAnterior) {
  const auto p = medio("busca.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-c:v",
                                     "libx264", "-g", "10"});
  auto lector = LectorMedios::abrir(local(p));
  ASSERT_TRUE(lector.has_value());
  ASSERT_TRUE((*lector)->buscar(1.55));
  auto c = (*lector)->siguienteCuadro(FormatoCuadro::nv12);
  ASSERT_TRUE(c.has_value() && c->has_value());
  EXPECT_NEAR((*c)->pts, 1.0, 1e-6);
}

// Checks both the error type and the time taken for each way an open can fail, from damaged files
// to servers that do not answer.
TEST_F(LectorMediosTest, LaEntradaMalaDaSuErrorEnUnTiempoAcotado) {
  const auto bueno = medio("bueno.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-c:v",
                                         "libx264"});
  const std::string contenido = pruebas::leerArchivo(bueno);
  // The stream is a temporary destroyed at the end of its statement, so the bytes are flushed and
  // the file closed before anyone opens the path.
  auto escribir = [&](const std::string& nombre, const std::string& bytes) {
    std::ofstream(carpeta_.ruta() / nombre, std::ios::binary) << bytes;
    return carpeta_.ruta() / nombre;
  };
  // An MP4 written this way has its index at the end, so keeping only the first third removes it
  // and nothing can be located.
  const auto truncado = escribir("truncado.mp4", contenido.substr(0, contenido.size() / 3));
  const auto basura = escribir("basura.mp4", std::string(4000, '\x5a') + "garbage" + std::string(3000, '\x01'));
  const auto vacio = escribir("vacio.mp4", "");
  std::ofstream(carpeta_.ruta() / "subs.srt") << "1\n00:00:00,000 --> 00:00:01,000\nhola\n";
  // A valid container holding only a subtitle track, which tells sinFlujos apart from
  // formatoNoCompatible.
  const auto sinFlujos =
      medio("sin_flujos.mp4", {"-i", (carpeta_.ruta() / "subs.srt").string(), "-c:s", "mov_text"});
  pruebas::ServidorCallado callado;
  const pruebas::PuertoCerrado puertoCerrado;
  const auto cerrado = puertoCerrado.puerto();

  struct Caso {
    std::string nombre;
    OrigenMedios origen;
    TipoErrorMedios tipo;
  };
  // The short limit keeps the silent-server case quick. opcionesApertura turns 1.0 s into a
  // protocol limit of (1.0 + 1.0) * 1e6 = 2000000 microseconds, so the reader's own limit is due
  // first and the error is tiempoAgotado.
  auto red = [](const std::string& url) { return OrigenMedios{url, false, {}, 1.0}; };
  // The last three fail on the address alone: ftp and file are not in the permitted schemes, and
  // the text without "://" has no scheme, which makes it direccionInvalida rather than
  // protocoloNoPermitido.
  const std::vector<Caso> casos = {
      {"truncado", local(truncado), TipoErrorMedios::formatoNoCompatible},
      {"basura", local(basura), TipoErrorMedios::formatoNoCompatible},
      {"vacio", local(vacio), TipoErrorMedios::formatoNoCompatible},
      {"sin flujos", local(sinFlujos), TipoErrorMedios::sinFlujos},
      {"no existe", local(carpeta_.ruta() / "no_esta.mp4"), TipoErrorMedios::noEncontrado},
      {"conexion rechazada", red(fmt::format("http://127.0.0.1:{}/a.ts", cerrado)), TipoErrorMedios::conexion},
      {"servidor mudo", red(fmt::format("http://127.0.0.1:{}/a.ts", callado.puerto())),
       TipoErrorMedios::tiempoAgotado},
      {"protocolo fuera de la lista", red("ftp://127.0.0.1/a.mp4"), TipoErrorMedios::protocoloNoPermitido},
      {"archivo por red", red("file:///etc/passwd"), TipoErrorMedios::protocoloNoPermitido},
      {"sin esquema", red("no es una url"), TipoErrorMedios::direccionInvalida},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = LectorMedios::abrir(c.origen);
    const auto tardo = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, c.tipo) << r.error().detalle;
    // Well above the 1 s network limit to allow for a busy machine, yet far below the default 15
    // s.
    EXPECT_LT(tardo, std::chrono::seconds(5));
  }
}

TEST_F(LectorMediosTest, UnaListaDeReproduccionLocalNoAlcanzaOtrosProtocolos) {
  // A local playlist naming a network segment, or a concat script, stays local.
  const auto segmento = medio("seg.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                                         "libx264"});
  pruebas::ServidorCallado callado;
  std::ofstream(carpeta_.ruta() / "lista.m3u8")
      << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
      << fmt::format("http://127.0.0.1:{}/seg.ts", callado.puerto()) << "\n#EXT-X-ENDLIST\n";
  auto r = LectorMedios::abrir(local(carpeta_.ruta() / "lista.m3u8"));
  EXPECT_FALSE(r.has_value());
  // The failed open alone would prove little, since a silent server would make it fail too; zero
  // accepted connections shows that the network was not tried.
  EXPECT_EQ(callado.aceptadas(), 0);
  // The segment itself is a real file, so the refusal comes from the "concat:" prefix: local
  // inputs may use only the file protocol.
  auto u = LectorMedios::abrir(OrigenMedios{"concat:" + segmento.string(), true, {}, 15});
  EXPECT_FALSE(u.has_value());
}

// The limit is 15 s and the bound 3 s, so passing shows that the cancellation ended the open and
// not the time-out.
TEST_F(LectorMediosTest, UnaAperturaCanceladaTerminaEnseguida) {
  pruebas::ServidorCallado callado;
  auto cancelacion = std::make_shared<CancelacionMedios>();
  std::thread cancelar([&] {
    // Waiting for the connection makes the cancellation arrive while abrir is under way, not
    // before it starts. If none comes within 5 s it cancels anyway, so the thread still ends.
    pruebas::esperarQue([&] { return callado.aceptadas() != 0; }, std::chrono::seconds(5));
    cancelacion->cancelar();
  });
  const auto t0 = std::chrono::steady_clock::now();
  auto r = LectorMedios::abrir(OrigenMedios{fmt::format("http://127.0.0.1:{}/a", callado.puerto()), false, {}, 15},
                               cancelacion);
  // Joined before the assertions, because a failing ASSERT returns from the test and destroying a
  // joinable std::thread terminates the program.
  cancelar.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().tipo, TipoErrorMedios::cancelado);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

TEST_F(LectorMediosTest, HTTPSYHLSSoloConUnCertificadoDeConfianzaParaEseNombre) {
  auto ca = pruebas::AutoridadPruebaTLS::crear(carpeta_.ruta());
  ASSERT_TRUE(ca.has_value()) << ca.error();
  const fs::path web = carpeta_.ruta() / "web";
  // The folder must be there before the encoder writes the playlist and segments into it.
  fs::create_directories(web);
  // Segments can be cut only at key frames, so one every 10 pictures allows the 1 s cuts; list
  // size 0 keeps all the segments in the playlist instead of the latest few.
  medio("web/lista.m3u8", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-f", "lavfi", "-i",
                           "sine=duration=3", "-c:v", "libx264", "-g", "10", "-c:a", "aac", "-f", "hls", "-hls_time",
                           "1", "-hls_list_size", "0", "-hls_segment_filename", (web / "seg%d.ts").string()});
  medio("web/clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v", "libx264"});

  auto bueno = pruebas::ServidorHTTPS::iniciar(web, ca->certificado, ca->clave);
  ASSERT_TRUE(bueno.has_value()) << bueno.error();
  for (const char* ruta : {"lista.m3u8", "clip.mp4"}) {
    SCOPED_TRACE(ruta);
    auto lector = LectorMedios::abrir(OrigenMedios{(*bueno)->url(ruta), false, ca->ca.string(), 10});
    ASSERT_TRUE(lector.has_value()) << lector.error().detalle;
    int cuadros = 0;
    while (true) {
      auto c = (*lector)->siguienteCuadro(FormatoCuadro::nv12);
      ASSERT_TRUE(c.has_value()) << c.error().detalle;
      if (!*c) break;
      ++cuadros;
    }
    // At 10 pictures per second the 1 s clip has 10 and the 3 s playlist 30, so a lost or repeated
    // segment would show in the count.
    EXPECT_EQ(cuadros, std::string(ruta) == "clip.mp4" ? 10 : 30);
  }

  // A network playlist may not reach local files.
  std::ofstream(web / "local.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://"
                                     << (web / "seg0.ts").string() << "\n#EXT-X-ENDLIST\n";
  // Hides the fixture's local() for the rest of this test. The playlist names a segment generated
  // above, so the refusal is due to the protocol and not to an absent file.
  auto local = LectorMedios::abrir(OrigenMedios{(*bueno)->url("local.m3u8"), false, ca->ca.string(), 10});
  ASSERT_FALSE(local.has_value());
  EXPECT_EQ(local.error().tipo, TipoErrorMedios::protocoloNoPermitido) << local.error().detalle;

  auto autofirmado = pruebas::ServidorHTTPS::iniciar(web, ca->certificadoAutofirmado, ca->claveAutofirmada);
  auto otroNombre = pruebas::ServidorHTTPS::iniciar(web, ca->certificadoOtroNombre, ca->claveOtroNombre);
  ASSERT_TRUE(autofirmado.has_value() && otroNombre.has_value());
  struct Caso {
    const char* nombre;
    std::string url;
    std::string archivoCA;
  };
  // Each case changes one thing from the clip.mp4 open that succeeded above: the server's
  // certificate in the first two, the CA given to the reader in the last.
  const std::vector<Caso> casos = {
      {"autofirmado", (*autofirmado)->url("clip.mp4"), ca->ca.string()},
      {"firmado para otro nombre", (*otroNombre)->url("clip.mp4"), ca->ca.string()},
      {"CA de prueba fuera del almacen del sistema", (*bueno)->url("clip.mp4"), ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto r = LectorMedios::abrir(OrigenMedios{c.url, false, c.archivoCA, 10});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().tipo, TipoErrorMedios::certificado) << r.error().detalle;
  }
}

}  // namespace
}  // namespace travia::plataforma
