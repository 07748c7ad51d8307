/*
 * Trims or delays the sound of a finished MP4 by rewriting its movie header in place, leaving the
 * media bytes where they are. ajustarAudio finds and loads the moov box, reescribirMoov rebuilds
 * it in memory, and the result is written back over the old one. Inside, the first usable sound
 * track gets a new edit list and roll sample groups, and the track and movie durations follow from
 * the edits. Chunk offsets are copied unchanged, so boxes behind the header must not move. Format
 * and space checks come before the first write.
 */
#include "output/recording/EdicionMP4.h"

#include "output/recording/CajasMP4.h"

#include "platform/bytes/OrdenBytes.h"
#include "platform/files/Descriptor.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>

namespace travia::EdicionMP4 {

namespace {

using plataforma::agregarBE16;
using plataforma::agregarBE32;
using plataforma::agregarBE64;
using plataforma::LectorBytes;

constexpr const char* kSinSitio = "moov delante del mdat sin sitio para la lista de edición";

// The limit lies just under the int64 maximum of about 9.22e18, so the cast stays in range.
std::int64_t redondear(double x) {
  // Halves away from zero, clamped so a damaged time scale cannot overflow.
  constexpr double kMax = 9.2e18;
  return static_cast<std::int64_t>(std::round(std::clamp(x, -kMax, kMax)));
}

// mdia children of a track that qualifies as the sound track, else none.
bool esPistaSonido(Vista moov, const Caja& trak) {
  auto hijosTrak = hijos(moov, trak);
  const Caja* mdia = primera(hijosTrak, "mdia");
  if (!mdia) return false;
  auto hijosMdia = hijos(moov, *mdia);
  const Caja* hdlr = primera(hijosMdia, "hdlr");
  const Caja* mdhd = primera(hijosMdia, "mdhd");
  if (!hdlr || !mdhd) return false;
  Vista b = cuerpo(moov, *hdlr);
  // The handler type sits after 4 bytes of version and flags and 4 more bytes, hence offset 8 and
  // the minimum of 12.
  if (b.size() < 12 || std::memcmp(b.data() + 8, "soun", 4) != 0) return false;
  return leerMdhd(cuerpo(moov, *mdhd)).has_value();
}

// Old sample groups are left out and new ones go right after stsd, so editing the same file again
// replaces them instead of piling them up. Without a readable sample count the table is copied as
// it was.
Bytes stblConRoll(Vista moov, const Caja& stbl) {
  auto lista = hijos(moov, stbl);
  const Caja* stsz = primera(lista, "stsz");
  if (!stsz || cuerpo(moov, *stsz).size() < 12) return Bytes(entera(moov, stbl).begin(), entera(moov, stbl).end());
  std::uint32_t muestras = LectorBytes(cuerpo(moov, *stsz), 8).u32();
  Bytes out;
  for (const Caja& c : lista) {
    if (c.tipo == "sgpd" || c.tipo == "sbgp") continue;
    anexar(out, entera(moov, c));
    if (c.tipo == "stsd") {
      anexar(out, sgpdRoll());
      anexar(out, sbgpRoll(muestras));
    }
  }
  return caja("stbl", out);
}

// The groups added deep inside change the size of each enclosing box, so stbl, minf and mdia are
// rebuilt from the inside out while their siblings are copied byte for byte.
Bytes mdiaConRoll(Vista moov, const Caja& mdia) {
  Bytes out;
  for (const Caja& c : hijos(moov, mdia)) {
    if (c.tipo != "minf") {
      anexar(out, entera(moov, c));
      continue;
    }
    Bytes minf;
    for (const Caja& h : hijos(moov, c)) {
      if (h.tipo == "stbl")
        anexar(minf, stblConRoll(moov, h));
      else
        anexar(minf, entera(moov, h));
    }
    anexar(out, caja("minf", minf));
  }
  return caja("mdia", out);
}

// The rewritten sound track and the duration its header now states (movie time scale).
struct TrakReescrito {
  Bytes bytes;
  std::uint64_t duracion = 0;
};

std::expected<TrakReescrito, ErrorEdicionMP4> trakReescrito(Vista moov, const Caja& trak,
                                                    std::uint32_t escalaPelicula,
                                                    std::int64_t recorte, std::int64_t retraso,
                                                    int frecuencia) {
  auto lista = hijos(moov, trak);
  const Caja* mdia = primera(lista, "mdia");
  if (!mdia) return std::unexpected(ErrorEdicionMP4::formato("sin mdia"));
  // The children must outlive the pointer taken into them.
  const auto deMdia = hijos(moov, *mdia);
  const Caja* mdhdCaja = primera(deMdia, "mdhd");
  if (!mdhdCaja) return std::unexpected(ErrorEdicionMP4::formato("sin mdhd"));
  const auto leido = leerMdhd(cuerpo(moov, *mdhdCaja));
  if (!leido) return std::unexpected(ErrorEdicionMP4::formato("mdhd corto"));
  const Mdhd mdhd = *leido;
  // The track header is required because the new edit list is emitted right after it; without one
  // the edit would be lost.
  const Caja* tkhd = primera(lista, "tkhd");
  if (!tkhd) return std::unexpected(ErrorEdicionMP4::formato("sin tkhd"));

  auto entradas = entradasEdicion(recorte, retraso, frecuencia, escalaPelicula, mdhd.escala, mdhd.duracion);
  Bytes edts = caja("edts", elst(entradas));
  // A track lasts as long as its edits. A fragmented file's headers say 0 (the fragments hold the media), and
  // stay so.
  std::uint64_t duracion = leerDuracion(cuerpo(moov, *tkhd), true).value_or(0);
  if (mdhd.duracion > 0) {
    duracion = 0;
    // The empty edit counts too. With a movie scale of 1000, a delay entry of 100 and a sound
    // entry of 9978 give a track duration of 10078.
    for (const auto& e : entradas) duracion += e.duracion;
  }

  Bytes out;
  for (const Caja& c : lista) {
    // The previous edit list is dropped, since recorte and retraso replace it rather than add to
    // it.
    if (c.tipo == "edts") continue;
    if (c.tipo == "mdia") {
      anexar(out, mdiaConRoll(moov, c));
      continue;
    }
    if (c.tipo == "tkhd") {
      anexar(out, mdhd.duracion > 0 ? conDuracion(entera(moov, c), c.cabecera, true, duracion)
                                    : Bytes(entera(moov, c).begin(), entera(moov, c).end()));
      anexar(out, edts);
      continue;
    }
    anexar(out, entera(moov, c));
  }
  return TrakReescrito{caja("trak", out), duracion};
}

}  // namespace

std::string ErrorEdicionMP4::description() const {
  switch (caso) {
    case Caso::formato:
      return "MP4 inesperado: " + mensaje;
    case Caso::sinMoov:
      return "El archivo no tiene 'moov'";
    case Caso::sinPistaAudio:
      return "El archivo no tiene pista de audio";
    case Caso::sistema:
      return std::strerror(codigo);
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const ErrorEdicionMP4& error) { return os << error.description(); }

// Each box listed fits inside both the range and datos, so cuerpo and entera can slice it without
// further checks. The first size that is below its header or past the range ends the list, and
// what came before is kept. This differs from cajasArchivo, which still lists a box that runs past
// the end. A range with fewer than 8 bytes gives an empty list.
std::vector<Caja> cajas(Vista datos, std::size_t a, std::size_t b) {
  std::vector<Caja> lista;
  b = std::min(b, datos.size());
  std::size_t p = a;
  while (p + 8 <= b) {
    std::uint32_t tam32 = LectorBytes(datos, p).u32();
    std::uint64_t tam;
    int cabecera = 8;
    if (tam32 == 0) {
      // Size 0 stretches the box to the end of the range, which for a child is the end of its
      // parent.
      tam = b - p;
    } else if (tam32 == 1) {
      if (p + 16 > b) break;
      tam = LectorBytes(datos, p + 8).u64();
      cabecera = 16;
    } else {
      tam = tam32;
    }
    if (tam < static_cast<std::uint64_t>(cabecera) || tam > b - p) break;
    std::string tipo;
    for (std::size_t i = 4; i < 8; ++i) tipo.push_back(static_cast<char>(datos[p + i]));
    lista.push_back({std::move(tipo), static_cast<std::int64_t>(p), cabecera, static_cast<std::int64_t>(tam)});
    p += static_cast<std::size_t>(tam);
  }
  return lista;
}

// The size is written in 32 bits, so the body plus its 8 header bytes must stay below 4 GiB.
Bytes caja(std::string_view tipo, Vista cuerpo) {
  Bytes d;
  d.reserve(cuerpo.size() + 8);
  agregarBE32(d, static_cast<std::uint32_t>(cuerpo.size() + 8));
  tipo4(d, tipo);
  anexar(d, cuerpo);
  return d;
}

Bytes elst(std::span<const EntradaEdicion> entradas) {
  // One version serves the whole list, so a single value too wide for its 32-bit field switches
  // every entry to 64 bits. Two entries take 40 bytes with the header in version 0 and 56 in
  // version 1.
  bool v1 = std::ranges::any_of(entradas, [](const EntradaEdicion& e) {
    return e.duracion >= (1ULL << 32) || e.tiempoMedio >= (1LL << 31);
  });
  Bytes cuerpo;
  agregarBE32(cuerpo, v1 ? 0x01000000u : 0u);
  agregarBE32(cuerpo, static_cast<std::uint32_t>(entradas.size()));
  for (const EntradaEdicion& e : entradas) {
    if (v1) {
      agregarBE64(cuerpo, e.duracion);
      agregarBE64(cuerpo, static_cast<std::uint64_t>(e.tiempoMedio));
    } else {
      agregarBE32(cuerpo, static_cast<std::uint32_t>(e.duracion));
      // The -1 of an empty edit becomes 0xFFFFFFFF here, which readers take as signed and so as -1
      // again.
      agregarBE32(cuerpo, static_cast<std::uint32_t>(e.tiempoMedio));
    }
    // The playback rate is a 16.16 fixed-point number; 1 and 0 make it 1.0, normal speed.
    agregarBE16(cuerpo, 1);
    agregarBE16(cuerpo, 0);
  }
  return caja("elst", cuerpo);
}

// Describes one roll group with a 2-byte entry. 0xFFFF is -1 as a signed 16-bit distance: decoding
// has to start one sample early for the sound to come out right.
Bytes sgpdRoll() {
  Bytes c;
  agregarBE32(c, 0x01000000u);
  tipo4(c, "roll");
  agregarBE32(c, 2);
  agregarBE32(c, 1);
  agregarBE16(c, 0xFFFF);
  return caja("sgpd", c);
}

// A single run puts all muestras samples in group 1, the one entry sgpdRoll describes, so the two
// boxes have to change together.
Bytes sbgpRoll(std::uint32_t muestras) {
  Bytes c;
  agregarBE32(c, 0);
  tipo4(c, "roll");
  agregarBE32(c, 1);
  agregarBE32(c, muestras);
  agregarBE32(c, 1);
  return caja("sbgp", c);
}

// recorte and retraso are counted in samples at frecuencia, but an edit stores its start in media
// units and its length in movie units. With frecuencia 48000, media scale 48000 and movie scale
// 1000, a trim of 1024 and a delay of 4800 over 480000 units of media give {100, -1} and then
// {9978, 1024}. The second length is 478976 / 48000 * 1000 = 9978.67, cut to a whole number.
std::vector<EntradaEdicion> entradasEdicion(std::int64_t recorte, std::int64_t retraso, int frecuencia,
                                            std::uint32_t escalaPelicula, std::uint32_t escalaMedio,
                                            std::uint64_t duracionMedio) {
  double f = frecuencia > 0 ? frecuencia : 48000;
  std::int64_t t = redondear(static_cast<double>(escalaMedio) / f * static_cast<double>(recorte));
  std::vector<EntradaEdicion> lista;
  // The silence has to come first, as edits play in list order. A zero or negative delay adds no
  // entry.
  if (retraso > 0) {
    std::int64_t d = redondear(static_cast<double>(retraso) / f * escalaPelicula);
    lista.push_back({static_cast<std::uint64_t>(std::max<std::int64_t>(d, 0)), -1});
  }
  // A trim longer than the media leaves a length of 0 instead of a negative one.
  double resto = std::max(static_cast<double>(duracionMedio) - static_cast<double>(t), 0.0);
  double segmento = escalaMedio > 0 ? resto / escalaMedio * escalaPelicula : 0.0;
  // The cap stays below 2^64, about 1.84e19, so the conversion to unsigned is defined.
  segmento = std::min(segmento, 1.8e19);
  lista.push_back({static_cast<std::uint64_t>(segmento), t});
  return lista;
}

// Takes the whole moov box, header included, and returns a new one with its children in the same
// order. The result has an 8-byte header even when the original used the 16-byte form.
std::expected<Bytes, ErrorEdicionMP4> reescribirMoov(Vista moov, std::int64_t recorte, std::int64_t retraso,
                                                     int frecuencia) {
  // A 64-bit header form is honoured: its children start after 16 bytes.
  std::size_t cabecera = (moov.size() >= 16 && LectorBytes(moov, 0).u32() == 1) ? 16 : 8;
  if (moov.size() < cabecera) return std::unexpected(ErrorEdicionMP4::formato("moov corto"));
  auto lista = cajas(moov, cabecera, moov.size());

  const Caja* mvhd = primera(lista, "mvhd");
  if (!mvhd) return std::unexpected(ErrorEdicionMP4::formato("sin mvhd"));
  Vista b = cuerpo(moov, *mvhd);
  bool v1 = !b.empty() && b[0] == 1;
  // The time scale ends at byte 24 in version 1 and at byte 16 in version 0, so this covers the
  // read below.
  if (b.size() < (v1 ? 24u : 16u)) return std::unexpected(ErrorEdicionMP4::formato("sin mvhd"));
  std::uint32_t escalaPelicula = LectorBytes(b, v1 ? 20 : 12).u32();

  std::optional<TrakReescrito> sonido;
  std::size_t indiceSonido = 0;
  // The movie lasts as long as its longest track, the rewritten one included.
  std::uint64_t duracionPelicula = 0;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const Caja& c = lista[i];
    if (c.tipo != "trak") continue;
    // Only the first qualifying sound track is rewritten; later ones are copied and, like the
    // other tracks, just contribute their stated duration.
    if (!sonido && esPistaSonido(moov, c)) {
      auto trak = trakReescrito(moov, c, escalaPelicula, recorte, retraso, frecuencia);
      if (!trak) return std::unexpected(trak.error());
      sonido = std::move(*trak);
      indiceSonido = i;
      duracionPelicula = std::max(duracionPelicula, sonido->duracion);
    } else {
      const auto deTrak = hijos(moov, c);
      if (const Caja* tkhd = primera(deTrak, "tkhd"))
        duracionPelicula = std::max(duracionPelicula, leerDuracion(cuerpo(moov, *tkhd), true).value_or(0));
    }
  }
  if (!sonido) return std::unexpected(ErrorEdicionMP4::sinPistaAudio());
  // A movie duration of 0, as in a fragmented file, is left at 0.
  const bool fijarPelicula = leerDuracion(b, false).value_or(0) > 0;

  Bytes out;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const Caja& c = lista[i];
    if (i == indiceSonido && sonido) {
      anexar(out, sonido->bytes);
    } else if (&c == mvhd && fijarPelicula) {
      anexar(out, conDuracion(entera(moov, c), c.cabecera, false, duracionPelicula));
    } else {
      anexar(out, entera(moov, c));
    }
  }
  return caja("moov", out);
}

// Edits the file in place. If only filler follows the movie box, the new one is written and the
// file cut behind it. Otherwise the new box must fit in the old one's space plus the free boxes
// directly behind it, since later boxes cannot move.
std::expected<void, ErrorEdicionMP4> ajustarAudio(const std::filesystem::path& ruta, std::int64_t recorte,
                                                  std::int64_t retraso, int frecuencia) {
  auto archivo = plataforma::Descriptor::abrir(ruta, O_RDWR);
  if (!archivo) return std::unexpected(ErrorEdicionMP4::sistema(archivo.error()));
  const auto estado = archivo->estado();
  if (!estado) return std::unexpected(ErrorEdicionMP4::sistema(estado.error()));
  const auto longitud = static_cast<std::uint64_t>(estado->tamano);

  const auto lista = cajasArchivo(archivo->fd(), longitud);
  if (!lista) return std::unexpected(lista.error());

  std::optional<std::uint64_t> moovInicio;
  std::uint64_t moovTam = 0;
  bool alFinal = true;
  bool vistoMoov = false;
  // free/skip boxes right behind the movie box: the room a fragmented file
  // keeps for the larger rewritten header.
  std::uint64_t holgura = 0;
  bool enHolgura = false;
  for (const Caja& c : *lista) {
    const auto tam = static_cast<std::uint64_t>(c.tam);
    const bool relleno = c.tipo == "free" || c.tipo == "skip";
    if (c.tipo == "moov") {
      moovInicio = static_cast<std::uint64_t>(c.inicio);
      moovTam = tam;
      vistoMoov = true;
      holgura = 0;
      enHolgura = true;
    } else {
      // For mdat, moov, free this stays true; for moov, free, mdat it turns false and holgura
      // keeps the size of the free box.
      if (vistoMoov && !relleno) alFinal = false;
      if (enHolgura && relleno)
        holgura += tam;
      else
        enHolgura = false;
    }
  }
  if (!moovInicio) return std::unexpected(ErrorEdicionMP4::sinMoov());
  // The size comes from the file itself, so it is limited before that much memory is allocated.
  if (moovTam > static_cast<std::uint64_t>(kMaxMoov)) return std::unexpected(ErrorEdicionMP4::formato("moov corto"));

  Bytes moov(static_cast<std::size_t>(moovTam));
  std::int64_t leidos =
      plataforma::leerEn(archivo->fd(), moov.data(), moov.size(), static_cast<std::int64_t>(*moovInicio));
  if (leidos < 0) return std::unexpected(ErrorEdicionMP4::sistema(errno));
  // The last box listed may claim more bytes than the file has, in which case the read comes back
  // short.
  if (static_cast<std::uint64_t>(leidos) < moovTam) return std::unexpected(ErrorEdicionMP4::formato("moov corto"));

  auto nuevo = reescribirMoov(moov, recorte, retraso, frecuencia);
  if (!nuevo) return std::unexpected(nuevo.error());
  // Whatever lies past boxes that do not reach the end would be overwritten or cut off with the header.
  if (!cubreArchivo(*lista, longitud))
    return std::unexpected(ErrorEdicionMP4::formato("las cajas no llegan al final del archivo"));
  const std::uint64_t n = nuevo->size();
  const std::uint64_t m = moovTam;
  const auto inicio = static_cast<std::int64_t>(*moovInicio);

  // A header of unchanged size fits anywhere. At the end of the file it may also grow or shrink,
  // as no media data follows it.
  if (alFinal || n == m) {
    if (const int e = plataforma::escribirTodoEn(archivo->fd(), nuevo->data(), nuevo->size(), inicio); e != 0)
      return std::unexpected(ErrorEdicionMP4::sistema(e));
    if (!alFinal) return {};
    // Cutting after the write removes what is left of a longer old header and any filler behind
    // it.
    if (const int e = archivo->truncar(inicio + static_cast<std::int64_t>(n)); e != 0)
      return std::unexpected(ErrorEdicionMP4::sistema(e));
    return {};
  }

  const std::uint64_t sitio = m + holgura;
  // The gap must be nothing or at least 8 bytes, the smallest box. With m = 2000 and holgura =
  // 1000, a new size of 3000 fits exactly and 2600 leaves 400 for filler, but 2995 leaves 5 and is
  // refused.
  if (n != sitio && sitio < n + 8) return std::unexpected(ErrorEdicionMP4::formato(kSinSitio));
  Bytes escritura = std::move(*nuevo);
  if (sitio > n) {
    // The filler keeps every later box, and so every chunk offset, in place.
    // Its body is zeroed where the old movie box lay; beyond that it covers
    // free boxes already there, whose bytes need not be touched.
    std::uint64_t relleno = sitio - n;
    // From 4 GiB on, the filler size needs the 64-bit header form: a size field of 1, the type,
    // then the real size.
    std::size_t cabecera = relleno >= (1ULL << 32) ? 16 : 8;
    if (cabecera == 16) {
      agregarBE32(escritura, 1);
      tipo4(escritura, "free");
      agregarBE64(escritura, relleno);
    } else {
      agregarBE32(escritura, static_cast<std::uint32_t>(relleno));
      tipo4(escritura, "free");
    }
    // With m = 2000, n = 1500 and holgura = 1000, the filler declares 1500 bytes, but only 2000
    // bytes are written: the header, 8 bytes of filler header and 492 zeros.
    if (m > n + cabecera) escritura.resize(static_cast<std::size_t>(m), 0);
  }
  // The new header and its filler go out in one call, and the range written never reaches past
  // sitio, so the next box is untouched.
  if (const int e = plataforma::escribirTodoEn(archivo->fd(), escritura.data(), escritura.size(), inicio); e != 0)
    return std::unexpected(ErrorEdicionMP4::sistema(e));
  return {};
}

}  // namespace travia::EdicionMP4
