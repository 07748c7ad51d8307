/*
 * Builds tiny MP4 files byte by byte, runs ajustarAudio on them on disk and parses what is left to
 * check box order, exact bytes and file size. The helpers stack up the way boxes nest: leaf boxes
 * such as mdhd and stsz go into trakAudio or trakVideo, moovCon wraps the tracks behind an mvhd,
 * and the file tests place that box before or after the media. hijo, tipos and bytesDe then read
 * the result through the editor's own parser, cajas, and comprobarAudioReescrito holds the checks
 * that several tests share. Two tests need no file and check only the builders and the edit
 * arithmetic.
 */
#include "output/recording/EdicionMP4.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testing/RecursosPrueba.h"
#include "testing/recording/CajasPrueba.h"

namespace travia::EdicionMP4 {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Test-side box writer, independent of the editor's own builders.
Bytes B(const std::string& tipo, const Bytes& cuerpo) { return pruebas::cajaPrueba(tipo, cuerpo); }
Bytes cat(std::initializer_list<Bytes> partes) { return pruebas::unir(partes); }
Bytes num(std::uint64_t v, int bytes) { return pruebas::numeroBE(v, bytes); }

// Nonzero by default, so filler that gets lost or zeroed in a copy changes the bytes a test
// compares.
Bytes relleno(std::size_t n, std::uint8_t v = 0xAB) { return Bytes(n, v); }

// Version 0 layout: the time scale sits at body offset 12 and the duration, 0 here, at 16; the
// filler brings the body to 100 bytes.
Bytes mvhd(std::uint32_t escala) { return B("mvhd", cat({num(0, 4), num(0, 4), num(0, 4), num(escala, 4), num(0, 4), relleno(80)})); }
// The duration counts units of escala, so 480000 at 48000 is 10 s.
Bytes mdhd(std::uint32_t escala, std::uint32_t duracion) {
  return B("mdhd", cat({num(0, 4), num(0, 4), num(0, 4), num(escala, 4), num(duracion, 4), num(0x55c40000, 4)}));
}
// Version 1 widens both dates and the duration to 8 bytes, which moves the time scale from body
// offset 12 to 20.
Bytes mdhdV1(std::uint32_t escala, std::uint64_t duracion) {
  return B("mdhd", cat({num(0x01000000, 4), num(0, 8), num(0, 8), num(escala, 4), num(duracion, 8), num(0, 4)}));
}
// The four-character handler at body offset 8 is what tells a sound track ('soun') from a video
// one ('vide').
Bytes hdlr(const std::string& tipo) { return B("hdlr", cat({num(0, 8), Bytes(tipo.begin(), tipo.end()), num(0, 12), {0}})); }
Bytes tkhd(int id) { return B("tkhd", cat({num(0, 12), num(id, 4), relleno(68)})); }
Bytes stsd() { return B("stsd", cat({num(0, 4), num(1, 4), B("mp4a", relleno(28))})); }
// A zero in the second field means the sizes are listed one by one, so the table needs 4 bytes per
// sample; the sample count is the third field.
Bytes stsz(std::uint32_t muestras) { return B("stsz", cat({num(0, 4), num(0, 4), num(muestras, 4), relleno(4 * muestras, 1)})); }
Bytes stts() { return B("stts", cat({num(0, 4), num(1, 4), num(10, 4), num(1024, 4)})); }
Bytes stco() { return B("stco", cat({num(0, 4), num(1, 4), num(4096, 4)})); }
// The box takes 16 + extra bytes. An extra of 10 for 'sgpd' gives 26 and one of 12 for 'sbgp'
// gives 28, the sizes of sgpdRoll() and of sbgpRoll(470), so a track with both already has the
// room the rewritten groups need.
Bytes grupo(const std::string& caja, const std::string& tipo, std::size_t extra) {
  return B(caja, cat({num(0, 4), Bytes(tipo.begin(), tipo.end()), relleno(extra, 0)}));
}
// One 12-byte entry makes an elst of 28 bytes and an edts of 36, as large as the list written for
// a trim without delay. The expected size differences count on this.
Bytes edtsViejo() { return B("edts", B("elst", cat({num(0, 4), num(1, 4), num(1000, 4), num(0, 4), num(0x00010000, 4)}))); }

// Recipe for a sound track. The defaults give 10 s at 48 kHz with ten samples and neither edit
// list nor sample groups, so a rewrite has to add both.
struct Audio {
  std::uint32_t escala = 48000;
  Bytes mdhdCaja = mdhd(48000, 480000);
  Bytes stbl = B("stbl", cat({stsd(), stts(), stsz(10), stco()}));
  bool conEdts = false;
  bool conTkhd = true;
};

// The optional old edts goes between tkhd and mdia, the place where the rewritten track must hold
// the new one.
Bytes trakAudio(const Audio& a) {
  Bytes minf = B("minf", cat({B("smhd", num(0, 8)), B("dinf", relleno(12)), a.stbl}));
  Bytes mdia = B("mdia", cat({a.mdhdCaja, hdlr("soun"), minf}));
  return B("trak", cat({a.conTkhd ? tkhd(2) : Bytes{}, a.conEdts ? edtsViejo() : Bytes{}, mdia}));
}

Bytes trakVideo() {
  Bytes minf = B("minf", cat({B("vmhd", num(0, 12)), B("stbl", cat({stsd(), stsz(5)}))}));
  return B("trak", cat({tkhd(1), B("mdia", cat({mdhd(90000, 450000), hdlr("vide"), minf}))}));
}

// The movie time scale is 1000, so segment durations in the expected edit lists are milliseconds.
Bytes moovCon(std::initializer_list<Bytes> traks) {
  Bytes cuerpo = mvhd(1000);
  for (const auto& t : traks) cuerpo.insert(cuerpo.end(), t.begin(), t.end());
  return B("moov", cuerpo);
}

const Bytes kFtyp = B("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
const Bytes kMdat = B("mdat", relleno(5000, 0x5A));

// Each test writes into a folder of its own, gone when the test ends.
fs::path escribir(const pruebas::CarpetaTemporal& carpeta, const std::string& nombre, const Bytes& d) {
  fs::path p = carpeta.ruta() / nombre;
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the path is returned. Opening truncates an existing file, which lets loops reuse one name.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
  return p;
}

Bytes leerBytes(const fs::path& p) {
  // A file that cannot be opened reads as an empty vector, so the caller's comparison fails
  // instead of the read.
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> tipos(const Bytes& d, const Caja& c) {
  std::vector<std::string> t;
  for (const auto& h : cajas(d, static_cast<std::size_t>(c.inicio + c.cabecera), static_cast<std::size_t>(c.inicio + c.tam)))
    t.push_back(h.tipo);
  return t;
}

// indice counts only boxes of the wanted type, from 0. A miss records a failure but does not stop
// the test: the caller goes on with an empty Caja.
Caja hijo(const Bytes& d, const Caja& c, const std::string& tipo, int indice = 0) {
  for (const auto& h : cajas(d, static_cast<std::size_t>(c.inicio + c.cabecera), static_cast<std::size_t>(c.inicio + c.tam)))
    if (h.tipo == tipo && indice-- == 0) return h;
  ADD_FAILURE() << "no hay " << tipo;
  return {};
}

// The header is included, so the result compares directly with what a builder such as elst
// returns.
Bytes bytesDe(const Bytes& d, const Caja& c) {
  return Bytes(d.begin() + c.inicio, d.begin() + c.inicio + c.tam);
}

// Other tests use elst() and sbgpRoll() for their expected values, so the literal bytes here are
// what pins those builders down.
TEST(EdicionMP4, CajasEscritasByteAByte) {
  EXPECT_EQ(sgpdRoll(), (Bytes{0, 0, 0, 26, 's', 'g', 'p', 'd', 1, 0, 0, 0, 'r', 'o', 'l', 'l', 0, 0, 0, 2, 0, 0, 0,
                                1, 0xFF, 0xFF}));
  // 470 is 0x01D6; the final 1 points the samples at the single entry of the sgpd box.
  EXPECT_EQ(sbgpRoll(470), (Bytes{0, 0, 0, 28, 's', 'b', 'g', 'p', 0, 0, 0, 0, 'r', 'o', 'l', 'l', 0, 0, 0, 1, 0, 0,
                                  0x01, 0xD6, 0, 0, 0, 1}));
  // The empty edit's -1 is stored as all ones at either width. Two entries take 16 + 2 * 12 = 40
  // bytes in version 0 and 16 + 2 * 20 = 56 in version 1.
  std::vector<EntradaEdicion> v0{{1500, -1}, {10000, 2048}};
  EXPECT_EQ(elst(v0), cat({num(40, 4), Bytes{'e', 'l', 's', 't'}, num(0, 4), num(2, 4), num(1500, 4),
                           num(0xFFFFFFFF, 4), num(0x00010000, 4), num(10000, 4), num(2048, 4), num(0x00010000, 4)}));
  // One entry past 32 bits turns both into 8-byte fields.
  std::vector<EntradaEdicion> v1{{1500, -1}, {1ULL << 32, 2048}};
  EXPECT_EQ(elst(v1), cat({num(56, 4), Bytes{'e', 'l', 's', 't'}, num(0x01000000, 4), num(2, 4), num(1500, 8),
                           num(~0ULL, 8), num(0x00010000, 4), num(1ULL << 32, 8), num(2048, 8), num(0x00010000, 4)}));
}

TEST(EdicionMP4, EntradasDeLaListaDeEdicion) {
  struct Caso {
    const char* nombre;
    std::int64_t recorte, retraso;
    std::uint32_t escalaMedio;
    std::uint64_t duracion;
    std::vector<EntradaEdicion> esperado;
  };
  // Trim and delay are given at 48 kHz, and the movie scale is 1000. Segments round down: 480000 -
  // 1024 units are 9978.67 ms and give 9978. Delays round to nearest: 24 samples are 0.5 ms and
  // give 1. A trim longer than the media gives a duration of 0, not a wrapped unsigned value.
  const Caso casos[] = {
      {"48 kHz", 1024, 0, 48000, 480000, {{(480000 - 1024) * 1000 / 48000, 1024}}},
      // 1024 samples at 48 kHz are 940.8 units at 44.1 kHz.
      {"44.1 kHz", 1024, 0, 44100, 441000, {{static_cast<std::uint64_t>((441000 - 941) / 44100.0 * 1000), 941}}},
      // 1024 samples of delay = 21.333 ms; rounding, not truncation.
      {"retraso", 0, 1024, 48000, 48000, {{21, -1}, {1000, 0}}},
      {"retraso medio", 0, 24, 48000, 48000, {{1, -1}, {1000, 0}}},
      {"recorte mayor que el medio", 96000, 0, 48000, 48000, {{0, 96000}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(entradasEdicion(c.recorte, c.retraso, 48000, 1000, c.escalaMedio, c.duracion), c.esperado);
  }
  // A segment of 2^32 movie units or more makes a version 1 list.
  auto largas = entradasEdicion(0, 0, 48000, 1000, 48000, 48ULL * (1ULL << 32));
  ASSERT_EQ(largas.size(), 1u);
  // 48 * 2^32 units at 48000 Hz are exactly 2^32 ms, the first value that no longer fits in 32
  // bits. Byte 8, right after the box header, is the version.
  EXPECT_EQ(largas[0].duracion, 1ULL << 32);
  EXPECT_EQ(elst(largas)[8], 1);
}

// The sound track a file ends up with, checked in full.
void comprobarAudioReescrito(const Bytes& d, std::size_t indiceTrak, const Bytes& elstEsperado, std::uint32_t muestras) {
  // indiceTrak counts tracks of every kind, so 1 is the sound track that follows a video track.
  auto raiz = cajas(d, 0, d.size());
  Caja moov;
  for (const auto& c : raiz)
    if (c.tipo == "moov") moov = c;
  Caja trak = hijo(d, moov, "trak", static_cast<int>(indiceTrak));
  EXPECT_EQ(tipos(d, trak), (std::vector<std::string>{"tkhd", "edts", "mdia"}));
  Caja edts = hijo(d, trak, "edts");
  EXPECT_EQ(bytesDe(d, hijo(d, edts, "elst")), elstEsperado);
  Caja stbl = hijo(d, hijo(d, hijo(d, trak, "mdia"), "minf"), "stbl");
  // The two groups belong right behind stsd. The list is exact, so an old roll group left beside
  // the new one would fail here.
  EXPECT_EQ(tipos(d, stbl), (std::vector<std::string>{"stsd", "sgpd", "sbgp", "stts", "stsz", "stco"}));
  EXPECT_EQ(bytesDe(d, hijo(d, stbl, "sbgp")), sbgpRoll(muestras));
}

TEST(EdicionMP4, MoovAlFinalSeReescribeYSeCortaElFreeFinal) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  // A track already finished once rewrites to the same size: the trailing
  // free box goes all the same.
  Audio yaEditada;
  // The old edts (36 bytes), sgpd (26) and sbgp (28) match the new ones in size, so the movie box
  // does not grow and the trailing free box must be cut for its own sake.
  yaEditada.conEdts = true;
  yaEditada.stbl = B("stbl", cat({stsd(), grupo("sgpd", "roll", 10), grupo("sbgp", "roll", 12), stts(), stsz(10), stco()}));
  for (const Audio& audio : {Audio{}, yaEditada}) {
    SCOPED_TRACE(audio.conEdts ? "mismo tamaño" : "más grande");
    Bytes video = trakVideo();
    Bytes antes = cat({kFtyp, kMdat});
    auto ruta =
        escribir(carpeta, "alfinal.mp4", cat({antes, moovCon({video, trakAudio(audio)}), B("free", relleno(100))}));
    ASSERT_TRUE(ajustarAudio(ruta, 2048 + 300, 0, 48000));
    Bytes d = leerBytes(ruta);
    ASSERT_TRUE(std::equal(antes.begin(), antes.end(), d.begin())) << "los datos de medio no se tocan";
    auto raiz = cajas(d, 0, d.size());
    // Four boxes went in, with free as the last; three must come out.
    ASSERT_EQ(raiz.size(), 3u);
    EXPECT_EQ(raiz[2].tipo, "moov");
    EXPECT_EQ(static_cast<std::size_t>(raiz[2].inicio + raiz[2].tam), d.size()) << "el archivo acaba en el moov";
    EXPECT_EQ(bytesDe(d, hijo(d, raiz[2], "trak")), video) << "la pista de vídeo queda intacta";
    // The trim leaves 477652 units, 9951.08 ms, written as 9951.
    comprobarAudioReescrito(d, 1, elst(std::vector<EntradaEdicion>{{(480000 - 2348) * 1000 / 48000, 2348}}), 10);
  }
}

// With the movie box in front, the media behind it must stay at its offset: a smaller box is
// padded with free, and one that cannot fill the old place exactly is refused.
TEST(EdicionMP4, MoovDelanteDelMdat) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  // The old track carries roll groups of the sizes the editor writes, an edts
  // or not, and `extra` bytes of other groups that the editor removes.
  auto stblCon = [](std::size_t extra) {
    // extra counts the added box's own 8-byte header: 8 is an sbgp with no body, 400 an sgpd with
    // 392 bytes of filler.
    Bytes otros = extra == 0 ? Bytes{} : extra == 8 ? B("sbgp", {}) : B("sgpd", relleno(extra - 8));
    return B("stbl", cat({stsd(), grupo("sgpd", "roll", 10), grupo("sbgp", "roll", 12), otros, stts(), stsz(10), stco()}));
  };
  struct Caso {
    const char* nombre;
    std::size_t extra;
    bool conEdts;
    std::int64_t sobra;  // old size minus new size
  };
  // Dropping 40 bytes of groups while adding a 36-byte edts leaves a gap of 4; with nothing to
  // drop, the new edts makes the box 36 bytes larger.
  const Caso casos[] = {
      {"mismo tamaño", 0, true, 0},
      {"8 bytes menor", 8, true, 8},
      {"mucho menor", 400, true, 400},
      {"menor sin sitio para un free", 40, false, 4},
      {"mayor", 0, false, -36},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Audio a;
    a.conEdts = c.conEdts;
    a.stbl = stblCon(c.extra);
    Bytes moov = moovCon({trakVideo(), trakAudio(a)});
    Bytes original = cat({kFtyp, moov, kMdat});
    auto ruta = escribir(carpeta, "delante.mp4", original);
    auto r = ajustarAudio(ruta, 2048, 0, 48000);
    Bytes d = leerBytes(ruta);
    ASSERT_EQ(d.size(), original.size());
    // A free box needs at least its 8-byte header, so a gap of 4 is as impossible to fill as a
    // negative one.
    if (c.sobra != 0 && c.sobra < 8) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), ErrorEdicionMP4::formato("moov delante del mdat sin sitio para la lista de edición"));
      EXPECT_EQ(d, original) << "un error deja el archivo intacto";
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    auto raiz = cajas(d, 0, d.size());
    // The new movie box plus its filler take exactly the old place.
    std::vector<std::string> esperado{"ftyp", "moov", "mdat"};
    if (c.sobra) esperado = {"ftyp", "moov", "free", "mdat"};
    std::vector<std::string> vistos;
    for (const auto& x : raiz) vistos.push_back(x.tipo);
    ASSERT_EQ(vistos, esperado);
    // The mdat starts where it did before, which keeps the chunk offsets in stco valid.
    EXPECT_EQ(raiz.back().inicio, static_cast<std::int64_t>(kFtyp.size() + moov.size()));
    if (c.sobra) {
      auto n = static_cast<std::size_t>(c.sobra);
      // For a gap of 8 the filler is a bare header with an empty body.
      EXPECT_EQ(bytesDe(d, raiz[2]), cat({num(n, 4), Bytes{'f', 'r', 'e', 'e'}, Bytes(n - 8, 0)}));
    }
    comprobarAudioReescrito(d, 1, elst(std::vector<EntradaEdicion>{{(480000 - 2048) * 1000 / 48000, 2048}}), 10);
  }
}

TEST(EdicionMP4, FragmentadoUsaElFreeTrasElMoovComoSitio) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  // A fragmented file's header has no samples; the recorder leaves a 1 KiB
  // 'free' behind it so the larger rewritten header fits.
  Audio a;
  // Duration 0 and no samples in stsz: the sound lives in the fragments, so the header has nothing
  // to measure the edits by.
  a.mdhdCaja = mdhd(48000, 0);
  a.stbl = B("stbl", cat({stsd(), stts(), stsz(0), stco()}));
  Bytes moov = moovCon({trakVideo(), trakAudio(a)});
  Bytes fragmento = cat({B("moof", relleno(200)), kMdat, B("mfra", relleno(20))});
  // 1016 bytes of body plus the 8-byte header make the 1 KiB.
  Bytes cabeza = cat({kFtyp, moov, B("free", Bytes(1016, 0))});
  auto ruta = escribir(carpeta, "frag.mp4", cat({cabeza, fragmento}));
  ASSERT_TRUE(ajustarAudio(ruta, 2048, 1024, 48000));
  Bytes d = leerBytes(ruta);
  ASSERT_EQ(d.size(), cabeza.size() + fragmento.size());
  EXPECT_TRUE(std::equal(fragmento.begin(), fragmento.end(), d.begin() + static_cast<std::ptrdiff_t>(cabeza.size())));
  auto raiz = cajas(d, 0, d.size());
  ASSERT_GE(raiz.size(), 3u);
  EXPECT_EQ(raiz[1].tipo, "moov");
  EXPECT_EQ(raiz[2].tipo, "free");
  EXPECT_EQ(raiz[2].inicio + raiz[2].tam, static_cast<std::int64_t>(cabeza.size()));
  // The 1024 samples of delay become an empty edit of 21 ms. The media duration is 0, so the
  // segment stays at 0 even though 2048 samples are trimmed.
  comprobarAudioReescrito(d, 1, elst(std::vector<EntradaEdicion>{{21, -1}, {0, 2048}}), 0);

  // Without the free box the same file cannot be finished, and stays as it was.
  Bytes sinHueco = cat({kFtyp, moov, fragmento});
  // Here moof follows the movie box directly, so any growth would overwrite it.
  ruta = escribir(carpeta, "frag2.mp4", sinHueco);
  auto r = ajustarAudio(ruta, 2048, 0, 48000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().caso, ErrorEdicionMP4::Caso::formato);
  EXPECT_EQ(leerBytes(ruta), sinHueco);
}

TEST(EdicionMP4, ElecciónDeLaPistaYCajasQueSeConservan) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  // The first 'soun' track lacks 'mdhd': it is copied and the next one rewritten.
  Bytes sinMdhd = B("trak", cat({tkhd(3), B("mdia", cat({hdlr("soun"), B("minf", {})}))}));
  Audio sinStsz;
  // Without stsz there is no sample count for a roll group, so these 'prol' groups must survive
  // while the edit list is still replaced.
  sinStsz.stbl = B("stbl", cat({stsd(), grupo("sgpd", "prol", 14), grupo("sbgp", "prol", 16), stco()}));
  sinStsz.conEdts = true;
  Audio segunda;
  segunda.mdhdCaja = mdhdV1(44100, 441000);
  Bytes pistaSegunda = trakAudio(segunda);
  auto ruta = escribir(carpeta, "eleccion.mp4",
                       cat({kFtyp, kMdat, moovCon({sinMdhd, trakVideo(), trakAudio(sinStsz), pistaSegunda})}));
  ASSERT_TRUE(ajustarAudio(ruta, 1024, 0, 48000));
  Bytes d = leerBytes(ruta);
  Caja moov = cajas(d, 0, d.size()).back();
  EXPECT_EQ(bytesDe(d, hijo(d, moov, "trak", 0)), sinMdhd);
  // Track 0 is passed over for its missing mdhd and track 1 is video, which makes index 2 the
  // first usable sound track.
  Caja tercera = hijo(d, moov, "trak", 2);
  EXPECT_EQ(tipos(d, tercera), (std::vector<std::string>{"tkhd", "edts", "mdia"})) << "el edts viejo se sustituye";
  Caja stbl = hijo(d, hijo(d, hijo(d, tercera, "mdia"), "minf"), "stbl");
  EXPECT_EQ(tipos(d, stbl), (std::vector<std::string>{"stsd", "sgpd", "sbgp", "stco"})) << "sin stsz no se tocan los grupos";
  EXPECT_EQ(bytesDe(d, hijo(d, hijo(d, tercera, "edts"), "elst")),
            elst(std::vector<EntradaEdicion>{{(480000 - 1024) * 1000 / 48000, 1024}}));
  EXPECT_EQ(bytesDe(d, hijo(d, moov, "trak", 3)), pistaSegunda) << "solo se reescribe la primera pista de sonido";
}

// Every case must give its exact error, message included, and leave the file byte for byte as it
// was.
TEST(EdicionMP4, ErroresDejanElArchivoIntacto) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  Audio sinTkhd;
  sinTkhd.conTkhd = false;
  Bytes sinMvhd = B("moov", trakAudio({}));
  // A size field claiming more than the bound must not be allocated.
  Bytes enorme = cat({num(1, 4), Bytes{'m', 'o', 'o', 'v'}, num(kMaxMoov + 16, 8), relleno(64)});
  // A movie box claiming more bytes than the file has.
  Bytes corto = cat({num(4000, 4), Bytes{'m', 'o', 'o', 'v'}, relleno(64)});
  struct Caso {
    const char* nombre;
    Bytes archivo;
    ErrorEdicionMP4 error;
  };
  // Both damaged boxes claim more than the file holds and report the same message.
  const Caso casos[] = {
      {"sin moov", cat({kFtyp, kMdat}), ErrorEdicionMP4::sinMoov()},
      {"sin audio", cat({kFtyp, kMdat, moovCon({trakVideo()})}), ErrorEdicionMP4::sinPistaAudio()},
      {"sin mvhd", cat({kFtyp, kMdat, sinMvhd}), ErrorEdicionMP4::formato("sin mvhd")},
      {"sin tkhd", cat({kFtyp, kMdat, moovCon({trakAudio(sinTkhd)})}), ErrorEdicionMP4::formato("sin tkhd")},
      {"moov enorme", cat({kFtyp, enorme}), ErrorEdicionMP4::formato("moov corto")},
      {"moov corto", cat({kFtyp, corto}), ErrorEdicionMP4::formato("moov corto")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto ruta = escribir(carpeta, "error.mp4", c.archivo);
    auto r = ajustarAudio(ruta, 2048, 0, 48000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << r.error();
    EXPECT_EQ(leerBytes(ruta), c.archivo);
  }
  auto r = ajustarAudio(carpeta.ruta() / "no-existe.mp4", 0, 0, 48000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorEdicionMP4::sistema(ENOENT));
}

TEST(EdicionMP4, MoovConCabeceraDe64Bits) {
  const pruebas::CarpetaTemporal carpeta("edicion-mp4");
  Bytes normal = moovCon({trakVideo(), trakAudio({})});
  Bytes cuerpo(normal.begin() + 8, normal.end());
  // A size field of 1 means the real size follows the type in 8 bytes. It counts its own 16-byte
  // header, which replaces the 8-byte one skipped above.
  Bytes largo = cat({num(1, 4), Bytes{'m', 'o', 'o', 'v'}, num(cuerpo.size() + 16, 8), cuerpo});
  auto ruta = escribir(carpeta, "largo.mp4", cat({kFtyp, kMdat, largo}));
  ASSERT_TRUE(ajustarAudio(ruta, 2048, 0, 48000));
  Bytes d = leerBytes(ruta);
  Caja moov = cajas(d, 0, d.size()).back();
  EXPECT_EQ(moov.cabecera, 8) << "la caja nueva lleva cabecera corta";
  EXPECT_EQ(tipos(d, moov), (std::vector<std::string>{"mvhd", "trak", "trak"}));
  comprobarAudioReescrito(d, 1, elst(std::vector<EntradaEdicion>{{(480000 - 2048) * 1000 / 48000, 2048}}), 10);
}

}  // namespace
}  // namespace travia::EdicionMP4
